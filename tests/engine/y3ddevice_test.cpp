// Engine results and device enumeration: result texts, software-only and secondary drivers, the
// mode and Z-format filters, restarts and the device queries.
#include <cstring>

#include "engine/ygmath.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Starts the engine on a made-up display driver profile and reads back what the enumeration kept.
// Edits to the profile must come before the start, since the device, mode and Z-format lists are
// filled from it then. From a device the tests go on to its lists, where a node carries a name, a
// key and a data pointer. Tests that call Y3D_Init themselves, not through start(), also hand the
// profile over with plDrawSetProfile.
class DeviceTest : public EngineTest {};

// Data comes before key here, the reverse of Y3D_ListNth; callers that want just the name leave
// out both.
const char *nodeName(Y3DLIST *list, int index, void **data = nullptr, int32_t *key = nullptr)
{
    return Y3D_ListNth(list, key, data, index);
}

TEST(Y3DResult, TextsAndUnknownCodes)
{
    EXPECT_STREQ(Y3D_ResultText(1), "DirectDraw not available");
    EXPECT_STREQ(Y3D_ResultText(10), "no Z-buffer");
    EXPECT_STREQ(Y3D_ResultText(21), "no devices");
    EXPECT_STREQ(Y3D_ResultText(26), "cannot add Z-buffer surface");
    // 27 is the first code past the last text and 0 the one before code 1, so both ends of the
    // range are probed.
    for (int bad : {0, 27, -1, 1000})
        EXPECT_STREQ(Y3D_ResultText(bad), "unknown error") << bad;
}

TEST_F(DeviceTest, SoftwareOnlyMachineFailsHardwareStartThenListsItsDevice)
{
    plDrawProfileSoftware(&profile);
    plDrawSetProfile(&profile);
    int refs = ygSineTableRefCount();
    EXPECT_EQ(Y3D_Init(1), Y3DERR_NODEVICES);
    EXPECT_EQ(Y3D_GetDeviceList(), nullptr);
    EXPECT_EQ(ygSineTableRefCount(), refs);   // a failed start holds nothing

    ASSERT_EQ(Y3D_Init(0), Y3D_OK);
    ASSERT_EQ(Y3D_GetDeviceCount(), 1);
    EXPECT_STREQ(nodeName(Y3D_GetDeviceList(), 0), "[Yaro display driver] Yaro software device");
    EXPECT_EQ(Y3D_DeviceIsHardware(0), 0u);
    EXPECT_EQ(Y3D_DeviceCanRenderWindowed(0), 1u);
}

TEST_F(DeviceTest, SecondaryDriverGivesHardwareDevicesOnly)
{
    plProfileDriver_t &sec = profile.drivers[1];
    // The whole driver is copied first; the fields set below would be lost if the copy came later.
    sec = profile.drivers[0];
    sec.hasGuid = 1;
    memset(&sec.guid, 7, sizeof sec.guid);
    strcpy(sec.description, "Second card");
    sec.deviceCount = 2;
    sec.devices[1] = sec.devices[0];
    strcpy(sec.devices[1].name, "Second software");
    // Without this bit and with the software GUID the device counts as software, and it is left
    // out on the second driver even when hwOnly is 0. That is why the count below is 2, not 3.
    sec.devices[1].desc.devCaps &= ~(uint32_t)PL_DEVCAPS_HWRASTERIZATION;
    sec.devices[1].desc.deviceGuid = PL_GUID_SOFTWARE_DEVICE;
    profile.driverCount = 2;

    for (int hwOnly : {1, 0}) {
        start(hwOnly);
        ASSERT_EQ(Y3D_GetDeviceCount(), 2) << hwOnly;
        // The driver description goes in brackets before the device name when hwOnly is 0, and is
        // left off when it is 1.
        EXPECT_STREQ(nodeName(Y3D_GetDeviceList(), 0),
                     hwOnly ? "Yaro hardware-class device" : "[Yaro display driver] Yaro hardware-class device");
        EXPECT_STREQ(nodeName(Y3D_GetDeviceList(), 1),
                     hwOnly ? "Yaro hardware-class device" : "[Second card] Yaro hardware-class device");
        Y3DDEVICE *d = Y3D_GetDevice(1);
        ASSERT_NE(d->driverGuid, nullptr);
        EXPECT_EQ(memcmp(d->driverGuid, &sec.guid, sizeof sec.guid), 0);
        EXPECT_EQ(Y3D_GetDevice(0)->driverGuid, nullptr);
    }
}

TEST_F(DeviceTest, ModeFilterAndUnusableDevices)
{
    plProfileDriver_t &d = profile.drivers[0];
    d.modeCount = 0;
    for (plDisplayMode_t m : std::initializer_list<plDisplayMode_t>{
             {320, 240, 16}, {400, 300, 16}, {400, 300, 24}, {400, 300, 32}, {399, 600, 32}})
        d.modes[d.modeCount++] = m;
    // A second device that renders only 8 bits: no mode qualifies, so it is not listed.
    d.devices[1] = d.devices[0];
    d.devices[1].desc.renderBitDepth = PL_DEPTH_8;
    strcpy(d.devices[1].name, "Eight-bit only");
    // Copied from device 0, not from device 1, so it keeps the wider depth mask. It takes list
    // index 1, because a dropped device leaves no gap.
    d.devices[2] = d.devices[0];
    strcpy(d.devices[2].name, "Third");
    d.deviceCount = 3;
    start();

    ASSERT_EQ(Y3D_GetDeviceCount(), 2);
    EXPECT_STREQ(nodeName(Y3D_GetDeviceList(), 1), "[Yaro display driver] Third");
    EXPECT_EQ(Y3D_GetDevice(1)->modes->count, 2);

    // A 15-bit mode is listed without testing the mask, so now the eight-bit device is usable.
    d.modes[d.modeCount++] = {640, 480, 15};
    start();
    ASSERT_EQ(Y3D_GetDeviceCount(), 3);
    Y3DLIST *modes = Y3D_GetDevice(0)->modes;
    ASSERT_EQ(modes->count, 3);   // no 320 wide, no 399 wide, no 24-bit (not rendered); 15-bit untested
    EXPECT_EQ(Y3D_GetDevice(1)->modes->count, 1);
    const char *want[] = {"400 x 300 (16 bit)", "400 x 300 (32 bit)", "640 x 480 (15 bit)"};
    for (int i = 0; i < 3; i++) {
        void *data = nullptr;
        int32_t key = 0;
        EXPECT_STREQ(nodeName(modes, i, &data, &key), want[i]);
        // The key holds the width and the data pointer holds the height as a plain number: 400 x
        // 300 gives key 400 and data 300. Such a pointer must not be dereferenced.
        EXPECT_EQ(key, i < 2 ? 400 : 640);
        EXPECT_EQ((uintptr_t)data, i < 2 ? 300u : 480u);
    }
}

TEST_F(DeviceTest, ZFormatsRecordDepthWithoutStencil)
{
    start();
    Y3DLIST *z = Y3D_GetDevice(0)->zFormats;
    ASSERT_EQ(z->count, 3);
    const struct {
        const char *name;
        int depth, stencil;
    } want[] = {{"16 bit Z-Buffer", 16, 0}, {"24 bit Z-Buffer, 8 bit Stencil", 24, 8}, {"32 bit Z-Buffer", 32, 0}};
    for (int i = 0; i < 3; i++) {
        void *data = nullptr;
        int32_t key = 0;
        EXPECT_STREQ(nodeName(z, i, &data, &key), want[i].name);
        // Unlike in the mode lists, the data here is a real pointer to a record. The key is the
        // depth without stencil: 24 for the 24 + 8 format, not 32.
        Y3DZFORMAT *f = (Y3DZFORMAT *)data;
        EXPECT_EQ(key, want[i].depth);
        EXPECT_EQ((int)f->depthBits, want[i].depth);
        EXPECT_EQ((int)f->stencilBits, want[i].stencil);
    }
}

TEST_F(DeviceTest, DoubleInitKeepsOneListAndOneReference)
{
    int refs = ygSineTableRefCount();
    start();
    Y3DLIST *first = Y3D_GetDeviceList();
    (void)first;
    start();
    EXPECT_EQ(Y3D_GetDeviceCount(), 1);
    EXPECT_EQ(ygSineTableRefCount(), refs + 1);
    // One close undoes both starts, as the second start took no further reference.
    Y3D_Close();
    EXPECT_EQ(Y3D_GetDeviceList(), nullptr);
    EXPECT_EQ(ygSineTableRefCount(), refs);
    Y3D_Close();   // safe twice
}

TEST_F(DeviceTest, MissingLibraryOrEntryPoints)
{
    profile.libraryMissing = 1;
    plDrawSetProfile(&profile);
    EXPECT_EQ(Y3D_Init(0), Y3DERR_NODIRECTDRAW);
    profile.libraryMissing = 0;
    profile.entryPointsMissing = 1;
    plDrawSetProfile(&profile);
    EXPECT_EQ(Y3D_Init(0), Y3DERR_NODX7);
    EXPECT_EQ(Y3D_GetDeviceList(), nullptr);
}

TEST_F(DeviceTest, QueriesByIndexAndOnTheOpenContext)
{
    start();
    // With one device listed, 1 is the first index past the end; -1 means the open context's
    // device, and none is open yet.
    for (int bad : {-1, 1, 5}) {
        EXPECT_EQ(Y3D_DeviceIsHardware(bad), 0u) << bad;
        EXPECT_EQ(Y3D_DeviceSupportsDepth(bad, 16), 0) << bad;
    }
    EXPECT_EQ(Y3D_DeviceCanFilterMipmaps(), 0);
    EXPECT_EQ(Y3D_DeviceMaxTextures(), 0);
    EXPECT_EQ(Y3D_GetDeviceId(nullptr, nullptr, nullptr, nullptr), 0);
    // The answer is the capability bit itself, not 1, so callers should test for nonzero.
    EXPECT_EQ(Y3D_DeviceIsHardware(0), (uint32_t)PL_DEVCAPS_HWRASTERIZATION);
    const struct {
        int bits, want;
    } depths[] = {{8, 0}, {15, 1}, {16, 1}, {24, 0}, {32, 1}, {7, 0}, {33, 0}};
    for (auto d : depths)
        EXPECT_EQ(Y3D_DeviceSupportsDepth(0, d.bits), d.want) << d.bits;
    EXPECT_EQ(Y3D_DeviceCanRenderDesktop(0), 1);   // 32-bit desktop

    window = plPresenterCreateHeadless(0, 0, 64, 48);
    ASSERT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3D_OK);
    EXPECT_EQ(Y3D_DeviceIsHardware(-1), (uint32_t)PL_DEVCAPS_HWRASTERIZATION);
    EXPECT_EQ(Y3D_DeviceMaxTextures(), 2);
    EXPECT_EQ(Y3D_DeviceCanFilterMipmaps(), 0);   // the device filters between levels by nearest only
    // Starts at 1 so that the 0 read back proves the call wrote it; null arguments are allowed for
    // values not wanted.
    uint32_t vendor = 1;
    EXPECT_EQ(Y3D_GetDeviceId(&vendor, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(vendor, 0u);
}

}  // namespace
