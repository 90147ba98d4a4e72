// velm_mktemplate OUTPUT: writes the template database of new projects.
#include "TemplateFile.h"
#include <QCoreApplication>
#include <cstdio>
#include <exception>

// Exits with 2 on wrong usage, and with 1 when WriteTemplate throws, after printing the exception
// text; the output path is decoded from the local 8-bit encoding.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm_mktemplate OUTPUT\n");
        return 2;
    }
    try {
        velm::schema::WriteTemplate(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velm_mktemplate: %s\n", e.what());
        return 1;
    }
    return 0;
}
