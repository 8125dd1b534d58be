/*
 * Gives the tests scoped holders for a built VST3 binary. Vst3Module opens the library and calls
 * its entry function, and Vst3Plugin builds on it: it finds the audio effect class, makes and
 * initialises the component and, optionally, the controller, then joins their connection points
 * both ways. Each step of opening returns a googletest AssertionResult that names the step that
 * failed, so a test can assert on it. Whatever was acquired before a failure is still released by
 * the destructors. The platform differences sit in a few inline functions chosen by _WIN32, so the
 * two structs are written once.
 */
#pragma once

// The built VST3 as a host holds it, for the tests that host the bundle: the module loaded and
// entered (dlopen and ModuleEntry on Linux, LoadLibrary and InitDll on Windows), its factory,
// the audio component initialised and, when asked, its controller initialised and connected to
// it; everything taken down in reverse.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace Vst3Hosting
{
// Returns the interface, or null when the object does not support it; under the VST3
// reference-counting rules a successful queryInterface hands back an added reference, which the
// caller must release.
template <typename Interface>
Interface* queryOn (Steinberg::FUnknown* object)
{
    void* result = nullptr;
    return object->queryInterface (Interface::iid, &result) == Steinberg::kResultOk ? static_cast<Interface*> (result)
                                                                                    : nullptr;
}

// Waits for `event` as a host's UI thread waits. On Windows a plug-in's messages (JUCE's async
// updates among them) arrive through that thread's message queue, which a host keeps dispatching;
// on Linux the plug-in runs a message thread of its own.
template <typename Event>
bool waitAsAHost (Event& event, int milliseconds)
{
#if defined(_WIN32)
    // The deadline is fixed once, so time spent dispatching messages counts against the wait.
    const auto end = GetTickCount64() + static_cast<ULONGLONG> (milliseconds);
    // The do-while checks the event at least once even when `milliseconds` is zero; each pass
    // drains the queue and then waits at most 10 ms, so a wait can overrun the deadline by up to
    // one slice.
    do
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        if (event.wait (10))
            return true;
    } while (GetTickCount64() < end);
    return false;
#else
    return event.wait (milliseconds);
#endif
}

// Loading a module and finding its entry points, as each system's hosts do. A Windows module is
// entered through InitDll and left through ExitDll; a Linux one through ModuleEntry, which takes
// the library's handle, and ModuleExit.
#if defined(_WIN32)
using LibraryHandle = HMODULE;
inline LibraryHandle openLibrary (const char* path)
{
    return LoadLibraryA (path);
}
inline void* findSymbol (LibraryHandle library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (library, name));
}
inline void closeLibrary (LibraryHandle library)
{
    FreeLibrary (library);
}
inline std::string libraryError()
{
    return "LoadLibrary failed with error " + std::to_string (GetLastError());
}
constexpr const char* kModuleEntry = "InitDll";
constexpr const char* kModuleExit = "ExitDll";
inline bool enterModule (void* entry, LibraryHandle)
{
    return reinterpret_cast<bool (*)()> (entry)();
}
#else
using LibraryHandle = void*;
inline LibraryHandle openLibrary (const char* path)
{
    // RTLD_NOW resolves every symbol while loading, so an unresolved dependency fails here rather
    // than mid-test; RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded
    // later.
    return dlopen (path, RTLD_NOW | RTLD_LOCAL);
}
inline void* findSymbol (LibraryHandle library, const char* name)
{
    return dlsym (library, name);
}
inline void closeLibrary (LibraryHandle library)
{
    dlclose (library);
}
inline std::string libraryError()
{
    return dlerror();
}
constexpr const char* kModuleEntry = "ModuleEntry";
constexpr const char* kModuleExit = "ModuleExit";
inline bool enterModule (void* entry, LibraryHandle library)
{
    // Unlike InitDll on Windows, the Linux entry point receives the library handle from dlopen.
    return reinterpret_cast<bool (*) (void*)> (entry) (library);
}
#endif

struct Vst3Module
{
    LibraryHandle handle = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* (*getFactory)() = nullptr;
    // Set only when the entry function succeeded, so the destructor calls the exit function only
    // after a successful entry.
    bool entered = false;

    ::testing::AssertionResult enter (const char* binary)
    {
        handle = openLibrary (binary);
        if (handle == nullptr)
            return ::testing::AssertionFailure() << libraryError();
        // The exit function and the factory getter are looked up before entering, so a module that
        // lacks any of the three is never entered and needs no exit call.
        void* moduleEntry = findSymbol (handle, kModuleEntry);
        moduleExit = reinterpret_cast<bool (*)()> (findSymbol (handle, kModuleExit));
        getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (findSymbol (handle, "GetPluginFactory"));
        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
            return ::testing::AssertionFailure()
                   << kModuleEntry << ", " << kModuleExit << " or GetPluginFactory is missing";
        entered = enterModule (moduleEntry, handle);
        return entered ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << kModuleEntry << " failed";
    }

    // The library is closed even when entry failed, as long as it was opened.
    ~Vst3Module()
    {
        if (entered)
            moduleExit();
        if (handle != nullptr)
            closeLibrary (handle);
    }
};

struct Vst3Plugin
{
    Vst3Module module;
    Steinberg::IPluginFactory* factory = nullptr;
    // Filled with the ID of the audio effect class the component was made from, for tests that
    // need it after opening.
    Steinberg::TUID classId {};
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;

    enum class Parts
    {
        component,
        // Also makes the controller and connects it to the component.
        componentAndController
    };

    ::testing::AssertionResult open (const char* binary, Parts parts = Parts::componentAndController)
    {
        using namespace Steinberg;
        if (auto entered = module.enter (binary); ! entered)
            return entered;
        factory = module.getFactory();
        if (factory == nullptr)
            return ::testing::AssertionFailure() << "no factory";
        // Takes every class whose category is an audio effect; the component pointer ends up
        // holding the one made from the last match.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (classId, info.cid, sizeof (TUID));
                if (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component))
                    != kResultOk)
                    return ::testing::AssertionFailure() << "the component cannot be made";
            }
        }
        // The component is initialised with no host context.
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return ::testing::AssertionFailure() << "no component, or it does not initialise";
        if (parts == Parts::component)
            return ::testing::AssertionSuccess();

        TUID controllerId {};
        // The controller's class comes from the component itself; the || chain stops at the first
        // call that fails, so `controller` is used only after createInstance has set it.
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller))
                   != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return ::testing::AssertionFailure() << "the controller cannot be made";
        componentPoint = queryOn<Vst::IConnectionPoint> (component);
        controllerPoint = queryOn<Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return ::testing::AssertionFailure() << "no connection points";
        // Connected in both directions, as a host does, so messages can pass either way between
        // the component and the controller.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        return ::testing::AssertionSuccess();
    }

    // After this body, the members are destroyed in reverse order of declaration, so `module` is
    // destroyed last and its exit function runs only after every interface here has been released.
    ~Vst3Plugin()
    {
        // Undoes the connection before either side is terminated.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // Each pointer holds the reference added by queryOn.
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        // The controller is taken down before the component, in the reverse order of their
        // creation.
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
    }
};
} // namespace Vst3Hosting
