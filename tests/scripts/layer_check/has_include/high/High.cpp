#if __has_include("high/Extra.h")
#endif
