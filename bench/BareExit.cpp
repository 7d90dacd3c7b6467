// A Qt program that starts and exits at once: the baseline of a command's start-up cost.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return 0;
}
