// The child reader of the fuzz target, as the program runs it (--leggi-jet): built with the
// sanitizers and without the fuzzer, so that what libmdb does to a damaged file ends this
// process only, and what our code does wrong is reported.

#include "jet/lettore.h"

int main(int argc, char *argv[])
{
    return argc == 2 ? jet::principaleFiglio(argv[1]) : 2;
}
