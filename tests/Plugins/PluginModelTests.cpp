// The plug-ins' factories and interface tables, loaded with dlopen from the built bundles.

#include "PlugIn/MetadataImporter.h"
#include "PlugIn/QuickLook.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

constexpr const char* kGeneratorFactory = "030BB15D-CA79-490A-A0BA-CD85AD05B99C";
constexpr const char* kImporterFactory = "A174C762-8CB2-441A-B84C-4720A54A828F";

struct Module {
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module()
    {
        if (handle)
            dlclose(handle);
    }
    CFPlugInFactoryFunction Factory(const char* name) const
    {
        return reinterpret_cast<CFPlugInFactoryFunction>(dlsym(handle, name));
    }
    void* handle;
};

struct UUID {
    explicit UUID(const char* text) : ref(CFUUIDCreateFromString(kCFAllocatorDefault, text)) {}
    ~UUID() { CFRelease(ref); }
    CFUUIDRef ref;
};

IUnknownVTbl* Table(void* instance)
{
    return *static_cast<IUnknownVTbl**>(instance);
}

long Registered(const char* factory)
{
    const UUID id(factory);
    return CFPlugInInstanceCountForFactory(id.ref);
}

struct ModelCase {
    const char* module;
    const char* factoryName;
    const char* factoryUUID;
    const char* typeID;
    const char* interfaceID;
    bool answersIUnknown;
};

class PlugInModel : public testing::TestWithParam<ModelCase> {};

TEST_P(PlugInModel, FactoryQueryAndCountsFollowTheModel)
{
    const ModelCase& c = GetParam();
    IUnknownUUID();  // made once per process: not a leak
    const long uuidsBefore = CFUUIDLiveObjectCount();
    {
        Module module(c.module);
        ASSERT_NE(module.handle, nullptr) << dlerror();
        const auto factory = module.Factory(c.factoryName);
        ASSERT_NE(factory, nullptr);

        // Asked for any other plug-in type, the factory makes nothing.
        const UUID otherType(kMDImporterTypeIDString == c.typeID ? kQLGeneratorTypeIDString : kMDImporterTypeIDString);
        EXPECT_EQ(factory(kCFAllocatorDefault, otherType.ref), nullptr);
        EXPECT_EQ(Registered(c.factoryUUID), 0);

        const UUID type(c.typeID);
        void* instance = factory(kCFAllocatorDefault, type.ref);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(Registered(c.factoryUUID), 1);

        // The service's interface adds a reference.
        const UUID interface(c.interfaceID);
        void* queried = nullptr;
        EXPECT_EQ(Table(instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(interface.ref), &queried), S_OK);
        EXPECT_EQ(queried, instance);
        EXPECT_EQ(Table(instance)->AddRef(instance), 3u);
        EXPECT_EQ(Table(instance)->Release(instance), 2u);

        // IUnknown: the generator refuses it, the importer answers it.
        void* unknown = reinterpret_cast<void*>(1);
        const HRESULT result = Table(instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(IUnknownUUID()), &unknown);
        if (c.answersIUnknown) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(unknown, instance);
            EXPECT_EQ(Table(instance)->Release(instance), 2u);
        } else {
            EXPECT_EQ(result, E_NOINTERFACE);
            EXPECT_EQ(unknown, nullptr);
        }
        // Any other interface.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(Table(instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(type.ref), &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);

        EXPECT_EQ(Table(instance)->Release(instance), 1u);
        EXPECT_EQ(Registered(c.factoryUUID), 1);
        EXPECT_EQ(Table(instance)->Release(instance), 0u);
        EXPECT_EQ(Registered(c.factoryUUID), 0);
    }
    EXPECT_EQ(CFUUIDLiveObjectCount(), uuidsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, PlugInModel,
    testing::Values(
        ModelCase{TRACELEAF_PLUGINS_DIR "/QuickLook/ScriptPreviewGenerator.qlgenerator/Contents/MacOS/ScriptPreviewGenerator.so",
                  "QuickLookGeneratorPluginFactory", kGeneratorFactory, kQLGeneratorTypeIDString,
                  kQLGeneratorCallbacksInterfaceIDString, false},
        ModelCase{TRACELEAF_PLUGINS_DIR "/Spotlight/ScriptMetadataImporter.mdimporter/Contents/MacOS/ScriptMetadataImporter.so",
                  "MetadataImporterPluginFactory", kImporterFactory, kMDImporterTypeIDString,
                  kMDImporterInterfaceIDString, true}),
    [](const testing::TestParamInfo<ModelCase>& info) { return info.param.answersIUnknown ? "Importer" : "Generator"; });

TEST(PlugInModel, GeneratorInstancesHaveTablesOfTheirOwnFilledByTheQuery)
{
    Module module(TRACELEAF_PLUGINS_DIR "/QuickLook/ScriptPreviewGenerator.qlgenerator/Contents/MacOS/ScriptPreviewGenerator.so");
    ASSERT_NE(module.handle, nullptr);
    const UUID type(kQLGeneratorTypeIDString);
    void* first = module.Factory("QuickLookGeneratorPluginFactory")(kCFAllocatorDefault, type.ref);
    void* second = module.Factory("QuickLookGeneratorPluginFactory")(kCFAllocatorDefault, type.ref);
    auto* firstTable = *static_cast<QLGeneratorInterfaceStruct**>(first);
    auto* secondTable = *static_cast<QLGeneratorInterfaceStruct**>(second);
    EXPECT_NE(firstTable, secondTable);
    EXPECT_EQ(firstTable->GeneratePreviewForURL, nullptr);
    const UUID callbacks(kQLGeneratorCallbacksInterfaceIDString);
    void* queried = nullptr;
    ASSERT_EQ(firstTable->QueryInterface(first, CFUUIDGetUUIDBytes(callbacks.ref), &queried), S_OK);
    EXPECT_NE(firstTable->GeneratePreviewForURL, nullptr);
    EXPECT_EQ(secondTable->GeneratePreviewForURL, nullptr);
    // Thumbnails: none made, no failure.
    __QLThumbnailRequest thumbnail;
    EXPECT_EQ(firstTable->GenerateThumbnailForURL(first, &thumbnail, nullptr, nullptr, nullptr, QSize(64, 64)), 0);
    EXPECT_FALSE(thumbnail.hasImage);
    firstTable->Release(first);
    firstTable->Release(first);
    secondTable->Release(second);
    EXPECT_EQ(Registered(kGeneratorFactory), 0);
}

TEST(PlugInModel, UUIDsParseOnlyTheirCanonicalForm)
{
    const UUID good("865af5e0-6d30-4345-951b-d37105754f2d");
    ASSERT_NE(good.ref, nullptr);
    EXPECT_EQ(CFUUIDCreateString(kCFAllocatorDefault, good.ref), QStringLiteral("865AF5E0-6D30-4345-951B-D37105754F2D"));
    for (const char* bad : {"", "865AF5E0-6D30-4345-951B-D37105754F2", "865AF5E0-6D30-4345-951B-D37105754F2DX",
                            "865AF5E0+6D30-4345-951B-D37105754F2D", "G65AF5E0-6D30-4345-951B-D37105754F2D"})
        EXPECT_EQ(CFUUIDCreateFromString(kCFAllocatorDefault, bad), nullptr) << bad;
}

}  // namespace
