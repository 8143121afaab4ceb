#include "mime/msCoders.h"
