// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Hardware surfaces in the video memory behind the screen, through SDL's
// public calls on the simulated console: 614400 bytes of framebuffer, a
// 320x240x16 screen of 153600 bytes, so 460800 bytes for surfaces.
#include "console_fixture.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace fbtest {
namespace {

using namespace std::chrono_literals;

// One row of the 320-pixel screen at 16 bits per pixel: 320 * 2 = 640 bytes. Tests also use it to
// turn bytes into rows.
constexpr int pitch = 640;
constexpr int screen_bytes = 240 * pitch;
constexpr int surface_memory = 614400 - screen_bytes;

// Whether thread `tid` of this process sleeps (blocked in the kernel, e.g.
// on a lock), as /proc shows its state.
bool thread_sleeps(pid_t tid)
{
    // If the thread has already ended, the open fails and the text stays empty, so no parenthesis
    // is found and the answer is false.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the command's closing parenthesis.
    const auto paren = text.rfind(')');
    // The search runs from the end because a command name may itself contain parentheses. In "12
    // (a) b) S 1" the last one is followed by a space and then the state letter, hence the offset
    // of 2. The size check keeps a truncated text from being read past its end.
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

struct Block {
    long offset; // from the screen's first byte
    int size;
    bool used;
    // Memberwise equality is what lets a test compare a whole list of blocks in one EXPECT_EQ.
    bool operator==(const Block &) const = default;
};

// GoogleTest finds this operator and prints the blocks readably when a list comparison fails.
std::ostream &operator<<(std::ostream &os, const Block &b)
{
    return os << "{" << b.offset << ", " << b.size << (b.used ? ", used}" : ", free}");
}

// Copies the driver's linked list into values, in list order, so a snapshot taken before a free
// can be compared with the list after it. Offsets are relative to the head block, which keeps
// expectations independent of where the framebuffer is mapped.
std::vector<Block> blocks()
{
    const FB_MemBlock &head = driver_data().memory_head;
    std::vector<Block> list;
    for (const FB_MemBlock *b = &head; b != nullptr; b = b->next) {
        list.push_back({b->start - head.start, b->size, b->used != 0});
    }
    return list;
}

// A non-null result does not mean video memory was used: when the driver can't place the surface,
// SDL falls back to a software one and leaves the driver's reason in SDL_GetError(). Callers
// therefore check in_video_memory() before relying on the placement. Zero masks select SDL's
// default layout for 16 bits.
SDL_Surface *hw_surface(int w, int h)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_HWSURFACE, w, h, 16, 0, 0, 0, 0);
    EXPECT_NE(s, nullptr) << SDL_GetError();
    return s;
}

bool in_video_memory(const SDL_Surface *s)
{
    return (s->flags & SDL_HWSURFACE) == SDL_HWSURFACE;
}

// Meaningful only for a surface in video memory; the pixels of a software surface belong to an
// unrelated allocation.
long offset_of(const SDL_Surface *s)
{
    return static_cast<const char *>(s->pixels) - driver_data().memory_head.start;
}

class VideoMemory : public ConsoleTest {
  protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        start("console");
    }

    // SDL up with a hardware screen, then `body`.
    void on_hardware_screen(const std::function<void(SDL_Surface *)> &body)
    {
        // A failed ASSERT returns from this lambda only, so the body is skipped when the setup
        // fails. The last check makes sure that each body begins with all the surface memory free.
        on_console([&](consolesim::Pty &) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            ASSERT_EQ(driver_data().memory_left, surface_memory);
            body(screen);
        });
    }
};

TEST_F(VideoMemory, FirstFitUntilFullThenTooFragmented)
{
    on_hardware_screen([](SDL_Surface *) {
        SDL_Surface *s[3];
        for (int i = 0; i < 3; ++i) {
            s[i] = hw_surface(320, 200);
            ASSERT_TRUE(in_video_memory(s[i])) << i << ": " << SDL_GetError();
            // Each surface takes 200 * 640 = 128000 bytes, so the three lie end to end at 153600,
            // 281600 and 409600, leaving 460800 - 384000 = 76800 bytes.
            EXPECT_EQ(offset_of(s[i]), screen_bytes + i * 128000L);
            EXPECT_EQ(s[i]->pitch, pitch);
        }
        EXPECT_EQ(driver_data().memory_left, 76800);

        SDL_Surface *fourth = hw_surface(320, 200);
        EXPECT_FALSE(in_video_memory(fourth));
        EXPECT_STREQ(SDL_GetError(), "Not enough video memory");
        SDL_FreeSurface(fourth);

        SDL_FreeSurface(s[1]);
        EXPECT_EQ(driver_data().memory_left, 204800);
        EXPECT_EQ(blocks(), (std::vector<Block>{{0, screen_bytes, true},
                                                {screen_bytes, 128000, true},
                                                {screen_bytes + 128000, 128000, false},
                                                {screen_bytes + 256000, 128000, true},
                                                {screen_bytes + 384000, 76800, false}}));
        // Needs 240 * 640 = 153600 bytes. The 204800 free bytes would cover that, but they are
        // split into holes of 128000 and 76800, so the error differs from the one for too little
        // memory.
        SDL_Surface *full_screen = hw_surface(320, 240);
        EXPECT_FALSE(in_video_memory(full_screen));
        EXPECT_STREQ(SDL_GetError(), "Video memory too fragmented");
        SDL_FreeSurface(full_screen);

        // The hole takes a surface of its size again.
        SDL_Surface *again = hw_surface(320, 200);
        ASSERT_TRUE(in_video_memory(again));
        EXPECT_EQ(offset_of(again), screen_bytes + 128000L);
        // Freed from front to back, each block joins the free one before it, and the last also
        // joins the free tail: 256000 + 128000 + 76800 = 460800.
        for (SDL_Surface *x : {s[0], again, s[2]}) {
            SDL_FreeSurface(x);
        }
        EXPECT_EQ(blocks(), (std::vector<Block>{{0, screen_bytes, true},
                                                {screen_bytes, surface_memory, false}}));
    });
}

TEST_F(VideoMemory, FreeingABlockBetweenTwoFreeOnesMergesAllThree)
{
    on_hardware_screen([](SDL_Surface *) {
        SDL_Surface *a = hw_surface(320, 100);
        SDL_Surface *b = hw_surface(320, 100);
        SDL_Surface *c = hw_surface(320, 100);
        SDL_Surface *d = hw_surface(320, 100);
        SDL_FreeSurface(a);
        SDL_FreeSurface(c);
        // Screen, free a, used b, free c, used d and the free tail: no two free blocks touch yet,
        // so nothing has merged.
        EXPECT_EQ(blocks().size(), 6u);
        SDL_FreeSurface(b);
        EXPECT_EQ(blocks(), (std::vector<Block>{{0, screen_bytes, true},
                                                {screen_bytes, 3 * 64000, false},
                                                {screen_bytes + 3 * 64000, 64000, true},
                                                {screen_bytes + 4 * 64000, 204800, false}}));
        // This block also has free neighbours on both sides: 192000 + 64000 + 204800 = 460800.
        SDL_FreeSurface(d);
        EXPECT_EQ(blocks(), (std::vector<Block>{{0, screen_bytes, true},
                                                {screen_bytes, surface_memory, false}}));
        EXPECT_EQ(driver_data().memory_left, surface_memory);

        // All of it in one piece again.
        SDL_Surface *all = hw_surface(320, surface_memory / pitch);
        EXPECT_TRUE(in_video_memory(all)) << SDL_GetError();
        EXPECT_EQ(driver_data().memory_left, 0);
        SDL_FreeSurface(all);
    });
}

TEST_F(VideoMemory, SurfacesTakeTheScreensPitchAndNoWiderOnesFit)
{
    on_hardware_screen([](SDL_Surface *) {
        SDL_Surface *narrow = hw_surface(100, 10);
        ASSERT_TRUE(in_video_memory(narrow));
        EXPECT_EQ(narrow->pitch, pitch);
        // A row of 100 pixels needs only 200 bytes, but every row occupies the full screen pitch,
        // so ten rows cost 6400 bytes.
        EXPECT_EQ(driver_data().memory_left, surface_memory - 6400);

        SDL_Surface *wide = hw_surface(330, 10);
        EXPECT_FALSE(in_video_memory(wide));
        EXPECT_STREQ(SDL_GetError(), "Surface requested wider than screen");
        // The software fallback has its own pitch, 330 * 2 = 660 bytes, which is more than the 640
        // a row in video memory offers.
        EXPECT_EQ(wide->pitch, 660);
        EXPECT_EQ(driver_data().memory_left, surface_memory - 6400);
        SDL_FreeSurface(wide);
        SDL_FreeSurface(narrow);
    });
}

TEST_F(VideoMemory, OnlyTheScreenTakesTheHardwareLock)
{
    on_hardware_screen([](SDL_Surface *screen) {
        SDL_VideoDevice *device = driver();
        SDL_Surface *other = hw_surface(320, 10);
        ASSERT_TRUE(in_video_memory(other));

        std::atomic<pid_t> locker{0};
        // The new thread works on the caller's flag and on locker by reference, so both must
        // outlive it and every thread is joined before the test body ends.
        auto lock_screen_elsewhere = [&](std::atomic<bool> &done) {
            return std::thread([&] {
                // The directories under /proc/self/task are named by kernel thread id, which
                // std::thread::id does not provide.
                locker = static_cast<pid_t>(syscall(SYS_gettid));
                device->LockHWSurface(device, screen);
                device->UnlockHWSurface(device, screen);
                done = true;
            });
        };

        ASSERT_EQ(device->LockHWSurface(device, other), 0);
        std::atomic<bool> free_to_lock{false};
        // The join returns only once the other thread has locked and unlocked the screen, all
        // while this thread still holds the lock on the other surface.
        lock_screen_elsewhere(free_to_lock).join();
        EXPECT_TRUE(free_to_lock);
        device->UnlockHWSurface(device, other);

        ASSERT_EQ(device->LockHWSurface(device, screen), 0);
        std::atomic<bool> waited{false};
        // Clears the id left by the first thread; otherwise the loop below could look up a thread
        // that has already finished.
        locker = 0;
        std::thread waiter = lock_screen_elsewhere(waited);
        // The other thread goes to sleep on the held lock (or gets through).
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Ends when the thread got through, when it is seen asleep, or at the deadline, so a
        // thread that does neither fails the checks below instead of looping forever.
        while (!waited && (locker == 0 || !thread_sleeps(locker)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_FALSE(waited) << "the screen's lock was not held";
        EXPECT_TRUE(locker != 0 && thread_sleeps(locker)) << "the other thread never blocked";
        // Must come before the join, since the waiter can finish only after the screen's lock is
        // released.
        device->UnlockHWSurface(device, screen);
        waiter.join();
        EXPECT_TRUE(waited);
        SDL_FreeSurface(other);
    });
}

// A surface that outlives its mode belongs to no list of a later mode:
// freeing it changes nothing there, even where a block of the new mode now
// lies at its old place.
TEST_F(VideoMemory, SurfaceOfAnEarlierModeIsFreedWithoutTouchingTheNewMode)
{
    on_hardware_screen([](SDL_Surface *) {
        SDL_Surface *stale[2] = {hw_surface(320, 200), hw_surface(320, 200)};
        SDL_FreeSurface(stale[0]);
        ASSERT_TRUE(in_video_memory(stale[1]));

        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE), nullptr) << SDL_GetError();
        std::vector<SDL_Surface *> current;
        for (int i = 0; i < 3; ++i) {
            current.push_back(hw_surface(320, 100));
            ASSERT_TRUE(in_video_memory(current.back()));
        }
        // Confirms the overlap the test depends on: the stale surface lies at 153600 + 128000 =
        // 281600, and the third new one at 153600 + 2 * 64000 = 281600.
        EXPECT_EQ(offset_of(current[2]), offset_of(stale[1]));
        const std::vector<Block> before = blocks();
        const int memleft = driver_data().memory_left;

        SDL_FreeSurface(stale[1]);
        EXPECT_EQ(blocks(), before);
        EXPECT_EQ(driver_data().memory_left, memleft);
        // The surfaces of the current mode must still free normally after the stale one, giving
        // back the whole area as one block.
        for (SDL_Surface *s : current) {
            EXPECT_TRUE(in_video_memory(s));
            SDL_FreeSurface(s);
        }
        EXPECT_EQ(blocks(), (std::vector<Block>{{0, screen_bytes, true},
                                                {screen_bytes, surface_memory, false}}));
    });
}

TEST_F(VideoMemory, SurfaceOfAnEarlierVideoStartIsFreedWithoutTouchingTheNewOne)
{
    on_hardware_screen([](SDL_Surface *) {
        SDL_Surface *stale = hw_surface(320, 200);
        ASSERT_TRUE(in_video_memory(stale));
        // The stale surface is deliberately kept across the shutdown, so it is freed only after a
        // new video start has built its own block list.
        SDL_Quit();

        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE), nullptr) << SDL_GetError();
        SDL_Surface *fresh = hw_surface(320, 200);
        ASSERT_TRUE(in_video_memory(fresh));
        const std::vector<Block> before = blocks();
        SDL_FreeSurface(stale);
        EXPECT_EQ(blocks(), before);
        // Only the fresh surface's 128000 bytes are missing; had the stale one been credited here,
        // the count would be back at 460800.
        EXPECT_EQ(driver_data().memory_left, surface_memory - 128000);
        SDL_FreeSurface(fresh);
    });
}

} // namespace
} // namespace fbtest
