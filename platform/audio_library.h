#pragma once
// The functions of libvemora-audio.so, bound on first call (see binding.h).
// Same names, arguments and thread rules as in vemora_audio.h.

#include "vemora_audio.h"

namespace vemora::platform::audio {

int Audio_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);
int Audio_Free();
AudioStream Audio_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags);
AudioStream Audio_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, AudioDownloadProc* proc,
                                  void* user);
int Audio_ChannelPlay(AudioStream stream, int restart);
int Audio_ChannelPause(AudioStream stream);
int Audio_ChannelStop(AudioStream stream);
uint32_t Audio_ChannelIsActive(AudioStream stream);
uint64_t Audio_ChannelGetPosition(AudioStream stream, uint32_t mode);
int Audio_ChannelSetPosition(AudioStream stream, uint64_t position, uint32_t mode);
uint64_t Audio_ChannelGetLength(AudioStream stream, uint32_t mode);
double Audio_ChannelBytes2Seconds(AudioStream stream, uint64_t position);
uint64_t Audio_ChannelSeconds2Bytes(AudioStream stream, double seconds);
int Audio_StreamFree(AudioStream stream);
int Audio_SetVolume(float volume);
float Audio_GetVolume();
int Audio_SetConfig(uint32_t option, uint32_t value);

}  // namespace vemora::platform::audio
