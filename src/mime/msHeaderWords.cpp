#include "mime/msHeaderWords.h"
