/*
 * Creates the one QApplication that every test group shares, then runs only the group named first
 * on the command line, or every group in turn. The exit status ORs the groups' results, so it is
 * nonzero when any group fails.
 */
#include <QApplication>

#include <cstring>
#include <vector>

int runFormuleTests(int argc, char **argv);
int runControlloTests(int argc, char **argv);
int runFinestreTests(int argc, char **argv);

// "test_reports [Formule|Controllo|Finestre] [QTest options and functions]" runs one
// group; without a group name every group runs.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    struct Gruppo
    {
        const char *nome;
        int (*esegui)(int, char **);
    };
    const Gruppo gruppi[] = {
        {"Formule", runFormuleTests}, {"Controllo", runControlloTests}, {"Finestre", runFinestreTests}};
    // The arguments are copied so the group name can be removed without touching argv itself.
    std::vector<char *> args(argv, argv + argc);
    const char *solo = nullptr;
    if (args.size() > 1)
        for (const Gruppo &g : gruppi)
            if (std::strcmp(args[1], g.nome) == 0) {
                solo = g.nome;
                // The group name is removed so QTest sees only its own options and test functions.
                args.erase(args.begin() + 1);
            }
    int status = 0;
    for (const Gruppo &g : gruppi)
        if (!solo || solo == g.nome)
            status |= g.esegui(int(args.size()), args.data());
    return status;
}
