/*
 * Hands the process arguments to RunTablewright and returns its exit code.
 */
#include "apps/tablewright/tablewright_app.h"

int main(int argc, char** argv)
{
    return tablewright::RunTablewright(argc, argv);
}
