#include "mime/msDate.h"
