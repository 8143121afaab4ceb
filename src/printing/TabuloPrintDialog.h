// The system print dialog as the list printer shows it: all pages, the current page or a
// range, and a box that writes the text to a file instead of printing.
#pragma once

#include "printing/Tabulo.h"

TPrintChoice ExecQtPrintDialog(QPrinter& printer, int pageCount, int currentPage, QWidget* parent);
