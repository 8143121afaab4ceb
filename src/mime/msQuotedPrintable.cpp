#include "mime/msQuotedPrintable.h"
