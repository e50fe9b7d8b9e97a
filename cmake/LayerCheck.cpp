// The program each layer check links: all of one layer's objects and the layers below it, nothing
// more. It is never run; that it links is the check.
int main()
{
    return 0;
}
