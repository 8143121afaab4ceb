#include "mime/msaddred.h"
