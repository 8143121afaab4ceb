#include "mime/msSafeName.h"
