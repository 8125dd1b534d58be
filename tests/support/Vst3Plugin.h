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

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace Vst3Hosting
{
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
    const auto end = GetTickCount64() + static_cast<ULONGLONG> (milliseconds);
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

struct Vst3Module
{
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* (*getFactory)() = nullptr;
    bool entered = false;

#if defined(_WIN32)
    HMODULE handle = nullptr;

    template <typename Function>
    Function find (const char* name) const
    {
        return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (handle, name)));
    }

    // Windows modules are entered through InitDll and left through ExitDll, both without arguments.
    ::testing::AssertionResult enter (const char* binary)
    {
        handle = LoadLibraryA (binary);
        if (handle == nullptr)
            return ::testing::AssertionFailure() << "LoadLibrary failed with error " << GetLastError();
        const auto initDll = find<bool (*)()> ("InitDll");
        moduleExit = find<bool (*)()> ("ExitDll");
        getFactory = find<Steinberg::IPluginFactory* (*) ()> ("GetPluginFactory");
        if (initDll == nullptr || moduleExit == nullptr || getFactory == nullptr)
            return ::testing::AssertionFailure() << "InitDll, ExitDll or GetPluginFactory is missing";
        entered = initDll();
        return entered ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "InitDll failed";
    }

    ~Vst3Module()
    {
        if (entered)
            moduleExit();
        if (handle != nullptr)
            FreeLibrary (handle);
    }
#else
    void* handle = nullptr;

    ::testing::AssertionResult enter (const char* binary)
    {
        handle = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return ::testing::AssertionFailure() << dlerror();
        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
            return ::testing::AssertionFailure() << "ModuleEntry, ModuleExit or GetPluginFactory is missing";
        entered = moduleEntry (handle);
        return entered ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "ModuleEntry failed";
    }

    ~Vst3Module()
    {
        if (entered)
            moduleExit();
        if (handle != nullptr)
            dlclose (handle);
    }
#endif
};

struct Vst3Plugin
{
    Vst3Module module;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID classId {};
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;

    enum class Parts
    {
        component,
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
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return ::testing::AssertionFailure() << "no component, or it does not initialise";
        if (parts == Parts::component)
            return ::testing::AssertionSuccess();

        TUID controllerId {};
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller))
                   != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return ::testing::AssertionFailure() << "the controller cannot be made";
        componentPoint = queryOn<Vst::IConnectionPoint> (component);
        controllerPoint = queryOn<Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return ::testing::AssertionFailure() << "no connection points";
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        return ::testing::AssertionSuccess();
    }

    ~Vst3Plugin()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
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
