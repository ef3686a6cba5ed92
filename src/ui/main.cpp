// Tarnwick: notes on contacts, kept in crm.txt in the working directory.

#include <QApplication>

#include "ui/program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return tw::ui::PBMAIN();
}
