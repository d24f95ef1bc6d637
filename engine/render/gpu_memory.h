// A ledger of the bytes held by live GPU textures, buffers and renderbuffers, for the
// benchmarks' memory figure. GL has no portable query for it, so the places that allocate
// storage say how much they asked for and the release paths take it off again.
//
//   gpu_memory_set(GpuObject::Texture, id, w * h * 4);   // after glTexImage2D / glTexStorage2D
//   gpu_memory_forget(GpuObject::Texture, id);           // before glDeleteTextures
//   int64_t live = gpu_memory_bytes();
#pragma once

#include <cstdint>

namespace orv {

enum class GpuObject { Texture, Buffer, Renderbuffer };

void gpu_memory_set(GpuObject kind, unsigned id, int64_t bytes);  // replaces what id held
void gpu_memory_forget(GpuObject kind, unsigned id);
int64_t gpu_memory_bytes();

}  // namespace orv
