#include "mime/msmsg.h"
