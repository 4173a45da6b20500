// Without a sound library, every output is the silent one.
#include "platform/dshow/audiooutput.h"

std::unique_ptr<IAudioOutput> CreateAudioOutput() { return CreateSilentAudioOutput(); }
