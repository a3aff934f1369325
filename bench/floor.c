/* The floor for the program's start-up: the table's 54 printf calls and
 * nothing else. bench/instructions.sh builds it as the program is built. */
#include <stdio.h>

int main(void)
{
	for (int row = 1; row <= 9; row++) {
		for (int column = 1; column <= row; column++)
			printf("%d*%d=%d ", column, row, column * row);
		printf("\n");
	}
	return 0;
}
