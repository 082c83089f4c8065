// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The framebuffer driver's entry, probe and device record, and its place in
// SDL's list of video drivers, on real files (no simulated console needed).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "SDL.h"
#include "SDL_fbvideo.h"

namespace {

// The iterator's own descriptor on the directory is counted too, so the result is one too high. It
// serves only for comparing two counts.
int open_descriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

class FbEnvironment : public ::testing::Test {
  protected:
    // The environment belongs to the whole process, so a device or driver name left set would
    // steer the next test. TearDown also runs after a failed ASSERT.
    void TearDown() override
    {
        unsetenv("SDL_FBDEV");
        unsetenv("SDL_VIDEODRIVER");
    }
};

TEST_F(FbEnvironment, EntryNamesTheDriver)
{
    EXPECT_STREQ(FBCON_bootstrap.name, "fbcon");
    EXPECT_STREQ(FBCON_bootstrap.desc, "Linux Framebuffer Console");
}

TEST_F(FbEnvironment, ProbeOfAMissingDeviceAnswersNoAndNotesMinusOne)
{
    setenv("SDL_FBDEV", "/nonexistent/fb", 1);
    // A value the probe would not produce, so that finding -1 afterwards proves the probe wrote
    // it.
    SDL_videofd = 1234;
    EXPECT_EQ(FBCON_bootstrap.available(), 0);
    EXPECT_EQ(SDL_videofd, -1);
}

TEST_F(FbEnvironment, ProbeOpensReadWriteAndNotesAClosedDescriptor)
{
    // /dev/null opens for reading and writing but is no framebuffer; the probe still answers 1,
    // because it judges by the open alone.
    setenv("SDL_FBDEV", "/dev/null", 1);
    const int before = open_descriptors();
    EXPECT_EQ(FBCON_bootstrap.available(), 1);
    EXPECT_GE(SDL_videofd, 0);
    // Cleared first, so that EBADF can only come from the fcntl call. It shows that the noted
    // number is no longer an open descriptor.
    errno = 0;
    EXPECT_EQ(fcntl(SDL_videofd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(FbEnvironment, NewRecordFillsTheDriversSlotsOnly)
{
    SDL_VideoDevice *device = FBCON_bootstrap.create(0);
    ASSERT_NE(device, nullptr);

    // The slots have different function types; casting them to const void * lets one list hold
    // them, along with the data pointer hidden.
    for (const void *slot :
         {(const void *)device->VideoInit, (const void *)device->ListModes,
          (const void *)device->SetVideoMode, (const void *)device->SetColors,
          (const void *)device->VideoQuit, (const void *)device->AllocHWSurface,
          (const void *)device->LockHWSurface, (const void *)device->UnlockHWSurface,
          (const void *)device->FlipHWSurface, (const void *)device->FreeHWSurface,
          (const void *)device->InitOSKeymap, (const void *)device->PumpEvents,
          (const void *)device->free, (const void *)device->hidden}) {
        EXPECT_NE(slot, nullptr);
    }
    // These stay null in a record on which no mode has been set.
    for (const void *slot :
         {(const void *)device->ToggleFullScreen, (const void *)device->UpdateMouse,
          (const void *)device->CreateYUVOverlay, (const void *)device->UpdateRects,
          (const void *)device->CheckHWBlit,      (const void *)device->FillHWRect,
          (const void *)device->SetHWColorKey,    (const void *)device->SetHWAlpha,
          (const void *)device->SetGamma,         (const void *)device->GetGamma,
          (const void *)device->SetGammaRamp,     (const void *)device->GetGammaRamp,
          (const void *)device->GL_LoadLibrary,   (const void *)device->GL_GetProcAddress,
          (const void *)device->GL_GetAttribute,  (const void *)device->GL_MakeCurrent,
          (const void *)device->GL_SwapBuffers,   (const void *)device->SetCaption,
          (const void *)device->SetIcon,          (const void *)device->IconifyWindow,
          (const void *)device->GrabInput,        (const void *)device->GetWMInfo,
          (const void *)device->FreeWMCursor,     (const void *)device->CreateWMCursor,
          (const void *)device->ShowWMCursor,     (const void *)device->WarpWMCursor,
          (const void *)device->MoveWMCursor,     (const void *)device->CheckMouseMode}) {
        EXPECT_EQ(slot, nullptr);
    }

    const FB_PrivateData &data = *device->hidden;
    // Unopened descriptors are -1 and not 0, since 0 is a valid descriptor that a program with its
    // standard input closed can be given.
    EXPECT_EQ(data.keyboard_fd, -1);
    EXPECT_EQ(data.fb_fd, -1);
    EXPECT_NE(data.wait_vbl, nullptr);
    EXPECT_NE(data.wait_idle, nullptr);
    EXPECT_EQ(data.graphics_mode, 0);
    EXPECT_EQ(data.mapping, nullptr);
    EXPECT_EQ(data.hw_lock, nullptr);
    for (int i = 0; i < FB_NUM_MODELISTS; ++i) {
        EXPECT_EQ(data.mode_list[i], nullptr);
        EXPECT_EQ(data.mode_count[i], 0);
    }
    EXPECT_EQ(data.memory_head.next, nullptr);
    EXPECT_EQ(data.memory_head.used, 0);
    // The record is released through its own slot, as no SDL_Init took place that SDL_Quit could
    // undo.
    device->free(device);
}

TEST_F(FbEnvironment, FbconIsSdlsFirstChoiceAndTheDummyDriverStaysAvailable)
{
    // A framebuffer that opens but is no framebuffer: SDL takes fbcon, whose
    // start then fails, so SDL_Init fails with the driver's message.
    setenv("SDL_FBDEV", "/dev/null", 1);
    // No driver is named here, so the error text tells which one SDL picked: the message comes
    // from fbcon's start, after its probe had said yes.
    EXPECT_LT(SDL_Init(SDL_INIT_VIDEO), 0);
    EXPECT_STREQ(SDL_GetError(), "Couldn't get console hardware info");

    // SDL's dummy driver offers itself only when chosen by name.
    setenv("SDL_FBDEV", "/nonexistent/fb", 1);
    // Now the probe itself says no. SDL's own message appears instead of the driver's, and the
    // dummy driver is not used as a fallback.
    EXPECT_LT(SDL_Init(SDL_INIT_VIDEO), 0);
    EXPECT_STREQ(SDL_GetError(), "No available video device");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    char name[32];
    EXPECT_STREQ(SDL_VideoDriverName(name, sizeof name), "dummy");
    SDL_Quit();
}

TEST_F(FbEnvironment, ChosenFbconWithoutADeviceIsNoAvailableVideoDevice)
{
    setenv("SDL_FBDEV", "/nonexistent/fb", 1);
    setenv("SDL_VIDEODRIVER", "fbcon", 1);
    // Naming fbcon does not skip its probe: the missing device gives the same message as having no
    // driver at all, and SDL_videofd holds the probe's -1.
    EXPECT_LT(SDL_Init(SDL_INIT_VIDEO), 0);
    EXPECT_STREQ(SDL_GetError(), "No available video device");
    EXPECT_EQ(SDL_videofd, -1);
}

TEST_F(FbEnvironment, FailedStartReleasesEverythingItOpened)
{
    setenv("SDL_FBDEV", "/dev/null", 1);
    const int before = open_descriptors();
    // Both the probe and the start that follows open the device. Three rounds make a leak add up:
    // one descriptor lost per start would leave the count at before + 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(SDL_Init(SDL_INIT_VIDEO), 0);
    }
    EXPECT_EQ(open_descriptors(), before);
}

} // namespace
