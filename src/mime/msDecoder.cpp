#include "mime/msDecoder.h"
