#include "power_base_sum.h"

int main()
{
    return run_power_base_sum(stdin, stdout, stderr);
}
