#include "mime/msEncoder.h"
