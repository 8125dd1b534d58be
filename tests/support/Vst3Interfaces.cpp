// The VST3 SDK's interface identifiers and FUID code, for tests that host the VST3 bundle.
#include "pluginterfaces/base/coreiids.cpp"
#include "pluginterfaces/base/funknown.cpp"
#include "public.sdk/source/vst/vstinitiids.cpp"
