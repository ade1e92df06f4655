/*
 * Grabs Ctrl+Shift+2 on the X11 root window and calls a function once for each press. Registration
 * finds the key, grabs it under every mix of Caps Lock and Num Lock, and installs a GDK filter
 * only if all the grabs succeed. The filter then runs as GDK handles its events, drops
 * auto-repeats and calls the function directly, so that function holds up event handling while it
 * runs. A combination owned by another program is a warning, not an error.
 */
#include "hotkeys/recording_shortcut.hpp"

#include <array>
#include <memory>
#include <utility>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "pellix_core/error.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::hotkeys {
namespace {

constexpr unsigned shortcut_modifiers = ControlMask | ShiftMask;
// Alt and Super: with them the press is another combination.
constexpr unsigned other_modifiers = Mod1Mask | Mod4Mask;

struct Grab {
    KeyCode key = 0;
    std::function<void()> on_press;
    // The key is down since a press we reported; repeats come as presses without a release
    // (detectable auto-repeat) or as a release and a press with one time stamp.
    bool held = false;
    Time last_release = CurrentTime;
};

// Num Lock has no fixed modifier bit, so the map is searched for it: eight rows, one a modifier,
// of `max_keypermod` key codes each. Found in row 4, it gives 1 << 4, which is Mod2Mask, also the
// fallback when nothing is found.
unsigned num_lock_mask(Display* display)
{
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    if (map != nullptr && num_lock != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
                    mask = 1u << modifier;
                    break;
                }
            }
        }
    }
    if (map != nullptr)
        XFreeModifiermap(map);
    return mask == 0 ? Mod2Mask : mask;
}

// Other events and keys pass on untouched; presses and releases of the grabbed key stop here,
// whether or not they are reported.
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data)
{
    auto* grab = static_cast<Grab*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease)
        return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    if (key.keycode != grab->key)
        return GDK_FILTER_CONTINUE;
    if (event->type == KeyRelease) {
        grab->held = false;
        grab->last_release = key.time;
        return GDK_FILTER_REMOVE;
    }
    // The grab delivers only our combinations; Alt or Super with them would be another one.
    const bool ours = (key.state & (shortcut_modifiers | other_modifiers)) == shortcut_modifiers;
    // A release and a press both stamped 5000 are a repeat, while a press at 5040 after that
    // release is a new one. CurrentTime is also the initial value of `last_release`, so it is
    // excluded from the comparison.
    const bool repeat = grab->held || (key.time != CurrentTime && key.time == grab->last_release);
    // Set for a press with Alt or Super as well, so letting go of that modifier while the key
    // repeats does not count as a new press.
    grab->held = true;
    if (ours && !repeat) {
        pellix_core::log::debug(log_target, "recording shortcut pressed");
        grab->on_press();
    }
    return GDK_FILTER_REMOVE;
}

} // namespace

// An error means that grabbing is impossible here; a refused grab is the normal outcome Taken,
// with the X error's text in `taken_error` unless that is null. `on_press` is kept only when the
// grab succeeds.
pellix_core::Result<GrabOutcome> grab_recording_shortcut(std::function<void()> on_press, std::string* taken_error)
{
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display))
        return std::unexpected(pellix_core::CoreError::platform("global shortcuts need an X11 display"));
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Window root = DefaultRootWindow(display);
    const KeyCode key = XKeysymToKeycode(display, XK_2);
    if (key == 0)
        return std::unexpected(pellix_core::CoreError::platform("the keyboard has no key for 2"));

    // X matches a grab's modifiers exactly, so with Caps Lock on a grab of Ctrl+Shift alone would
    // not fire. Each lock state needs its own grab.
    const unsigned num_lock = num_lock_mask(display);
    const std::array<unsigned, 4> locks{0u, LockMask, num_lock, LockMask | num_lock};
    // Xlib's default error handler ends the process, so the trap must be in place before the first
    // grab.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : locks)
        XGrabKey(display, key, shortcut_modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
    // Requests are buffered and their errors come later; the round trip brings them in before the
    // trap is popped.
    XSync(display, False);
    if (const int code = gdk_x11_display_error_trap_pop(gdk_display); code != 0) {
        // Those of the four that did succeed are given back, so another app's binding is whole.
        gdk_x11_display_error_trap_push(gdk_display);
        // Covers all four, as the trap does not tell which failed; X releases only grabs this
        // client holds.
        for (unsigned lock : locks)
            XUngrabKey(display, key, shortcut_modifiers | lock, root);
        XSync(display, False);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        if (taken_error != nullptr) {
            std::array<char, 128> text{};
            XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
            *taken_error = text.data();
        }
        return GrabOutcome::Taken;
    }

    // Lives as long as the grab, the process.
    auto* grab = new Grab{key, std::move(on_press)};
    // GDK keeps the raw pointer and passes it to each filter call, so the object must not be freed
    // while the filter is installed.
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, grab);
    return GrabOutcome::Grabbed;
}

pellix_core::Result<void> register_recording_shortcut(std::function<void()> toggle)
{
    std::string taken;
    // PELLIX_TRY passes on a missing display or key as this function's error; only Taken gets past
    // it to the warning and still ends in success.
    const GrabOutcome outcome = PELLIX_TRY(grab_recording_shortcut(std::move(toggle), &taken));
    if (outcome == GrabOutcome::Taken)
        pellix_core::log::warn(log_target, shortcut_taken_text, {{"err", taken}});
    return {};
}

} // namespace pellix_desktop_lib::hotkeys
