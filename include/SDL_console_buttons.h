/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The console's 19 buttons: their numbers and names, in one table.
 *
 * Button N is bit N of the GPIO button device's state word (/dev/GPIO) and
 * SDL joystick button N of the console's pad (SDL_JOYBUTTONDOWN's
 * event.jbutton.button); SDL_GPIO_KEYMAP names buttons by the same numbers.
 * The layout is the console's: the stick's eight directions clockwise from
 * up, then Start, Select, the shoulders, the face buttons, the volume keys
 * and the stick's click.
 *
 *     if (event.jbutton.button == SDL_CONSOLE_BUTTON_RIGHT) ...
 *     printf("%s\n", SDL_ConsoleButtonName(event.jbutton.button));  // "right"
 *
 * Installed with SDL's headers: #include "SDL_console_buttons.h" with
 * sdl-config's flags.
 */
#ifndef SDL_console_buttons_h
#define SDL_console_buttons_h

/* ENTRY(NAME, NUMBER, "name") for every button, in order. */
#define SDL_CONSOLE_BUTTON_TABLE(ENTRY) \
    ENTRY(UP, 0, "up")                  \
    ENTRY(UPLEFT, 1, "up-left")         \
    ENTRY(LEFT, 2, "left")              \
    ENTRY(DOWNLEFT, 3, "down-left")     \
    ENTRY(DOWN, 4, "down")              \
    ENTRY(DOWNRIGHT, 5, "down-right")   \
    ENTRY(RIGHT, 6, "right")            \
    ENTRY(UPRIGHT, 7, "up-right")       \
    ENTRY(START, 8, "start")            \
    ENTRY(SELECT, 9, "select")          \
    ENTRY(L, 10, "L")                   \
    ENTRY(R, 11, "R")                   \
    ENTRY(A, 12, "A")                   \
    ENTRY(B, 13, "B")                   \
    ENTRY(X, 14, "X")                   \
    ENTRY(Y, 15, "Y")                   \
    ENTRY(VOLUP, 16, "volume-up")       \
    ENTRY(VOLDOWN, 17, "volume-down")   \
    ENTRY(CLICK, 18, "stick-click")

#define SDL_CONSOLE_BUTTON_ENUM_(name, number, text) SDL_CONSOLE_BUTTON_##name = number,
enum {
    SDL_CONSOLE_BUTTON_TABLE(SDL_CONSOLE_BUTTON_ENUM_)
    SDL_CONSOLE_BUTTON_COUNT /* 19 */
};
#undef SDL_CONSOLE_BUTTON_ENUM_

/* The button's name ("right"), or NULL for a number that is no button. */
static __inline__ const char *SDL_ConsoleButtonName(int button)
{
    switch (button) {
#define SDL_CONSOLE_BUTTON_CASE_(name, number, text) case number: return text;
    SDL_CONSOLE_BUTTON_TABLE(SDL_CONSOLE_BUTTON_CASE_)
#undef SDL_CONSOLE_BUTTON_CASE_
    default: return 0;
    }
}

#endif /* SDL_console_buttons_h */
