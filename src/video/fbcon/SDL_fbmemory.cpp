// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Video memory for hardware surfaces: the part of the mapped framebuffer
// behind the lines of the screen, handed out first fit from a list of blocks
// in address order.  Every block is a whole number of screen lines, and free
// neighbours merge at once, so no two free blocks ever lie side by side.

#include "SDL_fbmemory_c.h"

#include "SDL_error.h"
#include "SDL_stdinc.h"

namespace {

// Hardware surfaces may outlive the mode they were allocated in.  The record
// of such a surface's block is kept here, outside every list, until the
// surface is freed: so a stale surface never names a record that a later mode
// reuses, and the driver's current list is never touched on its behalf.
FB_MemBlock *retired_blocks = nullptr;

void retire_block(FB_MemBlock *block)
{
    block->prev = nullptr;
    block->next = retired_blocks;
    if (retired_blocks != nullptr) {
        retired_blocks->prev = block;
    }
    retired_blocks = block;
}

// Takes a block out of the list it is in and frees its record.
void drop_block(FB_MemBlock *block)
{
    if (block->prev != nullptr) {
        block->prev->next = block->next;
    }
    if (block->next != nullptr) {
        block->next->prev = block->prev;
    }
    SDL_free(block);
}

void forget_retired_block(FB_MemBlock *block)
{
    for (FB_MemBlock *b = retired_blocks; b != nullptr; b = b->next) {
        if (b == block) {
            if (b == retired_blocks) {
                retired_blocks = b->next;
            }
            drop_block(b);
            return;
        }
    }
}

FB_MemBlock *new_block(FB_MemBlock *prev, char *start, int size, FB_MemBlock *next)
{
    auto *block = static_cast<FB_MemBlock *>(SDL_malloc(sizeof(FB_MemBlock)));
    if (block == nullptr) {
        SDL_OutOfMemory();
        return nullptr;
    }
    block->prev = prev;
    block->used = 0;
    block->busy = 0;
    block->start = start;
    block->size = size;
    block->next = next;
    return block;
}

} // namespace

extern "C" {

void FB_FreeHWSurfaces(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    FB_MemBlock *block = data->memory_head.next;
    while (block != nullptr) {
        FB_MemBlock *next = block->next;
        if (block->used) {
            retire_block(block);
        } else {
            SDL_free(block);
        }
        block = next;
    }
    data->memory_head.next = nullptr;
}

int FB_InitHWSurfaces(SDL_VideoDevice *device, SDL_Surface *screen, char *base, int size)
{
    FB_PrivateData *data = device->hidden;
    data->memory_left = size;

    FB_MemBlock *free_block = nullptr;
    if (size > 0) {
        free_block = new_block(&data->memory_head, base, size, nullptr);
        if (free_block == nullptr) {
            return -1;
        }
    }

    char *screen_start = static_cast<char *>(screen->pixels);
    data->memory_head.prev = nullptr;
    data->memory_head.used = 1;
    data->memory_head.busy = 0;
    data->memory_head.start = screen_start;
    data->memory_head.size = static_cast<int>(base - screen_start);
    data->memory_head.next = free_block;
    screen->hwdata = &data->memory_head;
    return 0;
}

int FB_AllocHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;

    if (surface->pitch > device->screen->pitch) {
        SDL_SetError("Surface requested wider than screen");
        return -1;
    }
    surface->pitch = device->screen->pitch;
    const int size = surface->h * surface->pitch;
    if (data->memory_left < size) {
        SDL_SetError("Not enough video memory");
        return -1;
    }

    FB_MemBlock *block = &data->memory_head;
    while (block != nullptr && (block->used || block->size < size)) {
        block = block->next;
    }
    if (block == nullptr) {
        SDL_SetError("Video memory too fragmented");
        return -1;
    }

    if (block->size > size) {
        FB_MemBlock *rest =
            new_block(block, block->start + size, block->size - size, block->next);
        if (rest == nullptr) {
            return -1;
        }
        if (rest->next != nullptr) {
            rest->next->prev = rest;
        }
        block->next = rest;
    }

    block->used = 1;
    block->busy = 0;
    block->size = size;
    data->memory_left -= size;

    surface->flags |= SDL_HWSURFACE;
    surface->pixels = block->start;
    surface->hwdata = block;
    return 0;
}

void FB_FreeHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    FB_PrivateData *data = device->hidden;
    FB_MemBlock *block = &data->memory_head;
    while (block != nullptr && block != surface->hwdata) {
        block = block->next;
    }

    if (block == nullptr) {
        // A block of an earlier mode: not this mode's to release.
        forget_retired_block(surface->hwdata);
    } else if (block->used) {
        data->memory_left += block->size;
        block->used = 0;

        FB_MemBlock *after = block->next;
        if (after != nullptr && !after->used) {
            block->size += after->size;
            drop_block(after);
        }
        FB_MemBlock *before = block->prev;
        if (before != nullptr && !before->used) {
            before->size += block->size;
            drop_block(block);
        }
    }
    surface->pixels = nullptr;
    surface->hwdata = nullptr;
}

// Only the screen has a lock: SDL draws into it while the driver may flip.
int FB_LockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    if (surface == device->screen) {
        SDL_mutexP(device->hidden->hw_lock);
    }
    return 0;
}

void FB_UnlockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface)
{
    if (surface == device->screen) {
        SDL_mutexV(device->hidden->hw_lock);
    }
}

} // extern "C"
