#include "mime/msContentTypes.h"
