// Links one layer's whole library with the layers below it alone: a call up a layer has no
// definition here, and the link fails.
int main()
{
    return 0;
}
