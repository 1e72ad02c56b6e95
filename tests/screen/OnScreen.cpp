/*
 * Compares what the X server holds for a component with a fresh software paint of it. The caller's
 * thread does the waiting, grabbing and comparing, while component access is passed to the message
 * thread, whose loop must be running or the calls never return. The comparison repeats until both
 * pictures agree or the attempts run out.
 */
#include "OnScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace OnScreen
{
void reportDisplayErrors()
{
    XSetErrorHandler (
        [] (Display*, XErrorEvent* e)
        {
            // Xlib's default handler ends the process on an error; this one returns, so the tests
            // go on.
            if (e->error_code != BadAtom)
                std::fprintf (stderr, "X error %d in request %d\n", (int) e->error_code,
                              (int) e->request_code);

            return 0;
        });
}

void onMessageThread (std::function<void()> work)
{
    // The call blocks until the work has run, so passing the address of the local `work` is sound.
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* context) -> void*
        {
            (*static_cast<std::function<void()>*> (context))();
            return nullptr;
        },
        &work);
}

void settle (int milliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
    // Whatever the loop still holds from before, dispatched; then the X server has drawn it all.
    onMessageThread ([] {});
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

juce::Image grab (juce::Rectangle<int> area)
{
    // Cleared to black, which is what the caller gets if the display cannot be opened or read.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return image;

    XSync (display, False);
    const auto root = DefaultRootWindow (display);

    if (auto* pixels = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (pixels, x, y);
                // Takes red from the high byte: 0x336699 gives 0x33, 0x66, 0x99.
                image.setPixelAt (x, y,
                                  juce::Colour ((juce::uint8) ((p >> 16) & 0xff),
                                                (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }
        }

        XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // One more than the first image's pixel count, so a size mismatch never reads as a match, even
    // for an empty image.
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;

    auto count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // A pixel counts once however many channels differ; at tolerance 24 a difference of 24
            // passes and 25 counts.
            count += (std::abs (p.getRed() - q.getRed()) > tolerance
                      || std::abs (p.getGreen() - q.getGreen()) > tolerance
                      || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                         ? 1
                         : 0;
        }
    }

    return count;
}

juce::Image shown (juce::Component& component)
{
    juce::Rectangle<int> area;
    onMessageThread ([&] { area = component.getScreenBounds(); });
    return grab (area);
}

juce::Image painted (juce::Component& component)
{
    juce::Image image;
    onMessageThread (
        [&]
        {
            const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
            image = snapshot.convertedToFormat (juce::Image::RGB);
        });
    return image;
}

int unpaintedPixels (juce::Component& component)
{
    auto differing = 0;

    for (int attempt = 0; attempt < 75; ++attempt)
    {
        // Both pictures are taken anew on each attempt, since either may change while waiting.
        differing = differingPixels (shown (component), painted (component));

        if (differing == 0)
            break;

        settle (200);
    }

    return differing;
}
} // namespace OnScreen
