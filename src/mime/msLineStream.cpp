#include "mime/msLineStream.h"
