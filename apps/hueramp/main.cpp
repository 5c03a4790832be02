#include "apps/common/tool_shell.h"

int main(int argc, char** argv)
{
    return apps::RunToolShell(argc, argv, "Hueramp");
}
