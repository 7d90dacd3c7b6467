// The program that holds the test programs' precompiled headers: compiling it compiles them.
int main()
{
    return 0;
}
