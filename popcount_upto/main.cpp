#include "popcount_upto.h"

int main()
{
    return run_popcount_upto(stdin, stdout, stderr);
}
