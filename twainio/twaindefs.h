// The TWAIN vocabulary that the scanner library, our source manager, the
// sources and applications speak: records, identifiers and their numbers,
// the entry signature of the manager and of a source module, and the name
// tables that the error box and the triplet log print.
//
// The numbers are the TWAIN standard's published values, so a source written
// to the standard speaks the same numbers. Standard capability and data
// argument ids stay below 0x8000; the range from 0x8000 belongs to the
// sources' own (model) capabilities and triplets.
//
// Records are native structs: in this process they are handed by pointer
// between libraries, never stored. Containers travel in global-memory blocks.
#pragma once
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/globalmem.h"
#include "platform/window.h"

using TW_INT8 = int8_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = plat::HGLOBAL;
// Identity texts: 32 characters, the zero and a spare.
using TW_STR32 = char[34];

// Fixed-point value worth Whole + Frac/65536. Whole is signed and Frac unsigned, so a negative
// value keeps its sign in Whole and adds a positive fraction. tw_fix32 and tw_double convert it to
// and from double.
struct TW_FIX32 {
  TW_INT16 Whole = 0;
  TW_UINT16 Frac = 0;
};

// Version of an identity. Language and Country take codes such as TWLG_USA and TWCY_USA, and Info
// is a zero-filled free text.
struct TW_VERSION {
  TW_UINT16 MajorNum = 0;
  TW_UINT16 MinorNum = 0;
  TW_UINT16 Language = 0;
  TW_UINT16 Country = 0;
  TW_STR32 Info = {};
};

// Identity of an application, the manager or a source, handed by pointer in every entry call. All
// fields default to zero, so any text left unfilled reads as empty.
struct TW_IDENTITY {
  TW_UINT32 Id = 0;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor = 0;
  TW_UINT16 ProtocolMinor = 0;
  // Bit set of data groups. DG_CONTROL, DG_IMAGE and DG_AUDIO are single bits (1, 2, 4), so
  // several can be OR-ed together here.
  TW_UINT32 SupportedGroups = 0;
  TW_STR32 Manufacturer = {};
  TW_STR32 ProductFamily = {};
  TW_STR32 ProductName = {};
};

// Capability request. Cap is a capability id, ConType is one of the TWON_ container types, and
// hContainer is the global-memory block that holds the container of that type.
struct TW_CAPABILITY {
  TW_UINT16 Cap = 0;
  TW_UINT16 ConType = 0;
  TW_HANDLE hContainer = nullptr;
};

// Single-value container. Item is 32 bits wide, which is enough for every item type that
// tw_item_size gives a size to.
struct TW_ONEVALUE {
  TW_UINT16 ItemType = 0;
  TW_UINT32 Item = 0;
};

// Enumeration container with variable length and no default initializers. The block holding it
// must be kTwEnumerationHeader + NumItems * tw_item_size(ItemType) bytes. For example, three
// TWTY_UINT16 items need the header plus 6 bytes.
struct TW_ENUMERATION {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  // CurrentIndex and DefaultIndex count items within ItemList, not bytes, so each must stay below
  // NumItems.
  TW_UINT32 CurrentIndex;
  TW_UINT32 DefaultIndex;
  // The items are packed with no padding, so item i starts at byte i * tw_item_size(ItemType) and
  // may be unaligned. Read and write them with tw_get_item and tw_put_item.
  TW_UINT8 ItemList[1];  // NumItems items packed by their type's size
};
// Offset of the first item. It is used instead of sizeof because sizeof would also count the
// one-item placeholder and any trailing padding.
inline constexpr size_t kTwEnumerationHeader = offsetof(TW_ENUMERATION, ItemList);

// Range container. Every bound and value sits in a 32-bit slot of the type named by ItemType, so a
// TWTY_FIX32 range holds the four bytes of a TW_FIX32 in each slot.
struct TW_RANGE {
  TW_UINT16 ItemType = 0;
  TW_UINT32 MinValue = 0;
  TW_UINT32 MaxValue = 0;
  TW_UINT32 StepSize = 0;
  TW_UINT32 DefaultValue = 0;
  TW_UINT32 CurrentValue = 0;
};

// Rectangle whose edges are fixed-point numbers. Convert each edge with tw_double before doing
// arithmetic on it.
struct TW_FRAME {
  TW_FIX32 Left, Top, Right, Bottom;
};

// Scan area of one image together with its document, page and frame counters.
struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber = 0;
  TW_UINT32 PageNumber = 0;
  TW_UINT32 FrameNumber = 0;
};

// Description of an image about to be transferred. Resolutions are fixed point, and BitsPerSample
// has room for up to 8 samples, of which the first SamplesPerPixel are meaningful.
struct TW_IMAGEINFO {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  TW_INT32 ImageWidth = 0;
  TW_INT32 ImageLength = 0;
  TW_INT16 SamplesPerPixel = 0;
  TW_INT16 BitsPerSample[8] = {};
  TW_INT16 BitsPerPixel = 0;
  TW_BOOL Planar = 0;
  TW_INT16 PixelType = 0;
  TW_UINT16 Compression = 0;
};

// The source's user interface: shown or not, modal, over which window.
struct TW_USERINTERFACE {
  // Each TW_BOOL flag is a 16-bit value where zero means false.
  TW_BOOL ShowUI = 0;
  TW_BOOL ModalUI = 0;
  plat::HWND hParent = nullptr;
};

// A message of the application's loop offered to the source.
struct TW_EVENT {
  // pEvent points to a message from the application's own loop. TWMessage carries a message back
  // from the source, such as MSG_XFERREADY or MSG_CLOSEDSREQ.
  plat::MSG* pEvent = nullptr;
  TW_UINT16 TWMessage = 0;
};

// Count is the number of transfers still pending.
struct TW_PENDINGXFERS {
  TW_UINT16 Count = 0;
  TW_UINT32 Reserved = 0;
};

// ConditionCode is one of the TWCC_ codes and explains the last failure.
struct TW_STATUS {
  TW_UINT16 ConditionCode = 0;
  TW_UINT16 Reserved = 0;
};

// The entry of the manager (DSM_Entry) and of every source module
// (DS_Entry): origin, destination or null, group, argument type, message,
// data; answers a return code.
using TW_ENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, void* data);

// Data groups.
inline constexpr TW_UINT32 DG_CONTROL = 0x0001;
// The groups are distinct bits, which lets them be combined in SupportedGroups. kTwGroupNames
// holds only the single bits, so any combined value is printed as "UNKNOWN".
inline constexpr TW_UINT32 DG_IMAGE = 0x0002;
inline constexpr TW_UINT32 DG_AUDIO = 0x0004;

// Data argument types.
inline constexpr TW_UINT16 DAT_NULL = 0x0000;
// Control arguments are numbered below 0x0100 and image arguments from 0x0101 up. kTwDataNames
// lists the same numbers in the same order.
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
inline constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
inline constexpr TW_UINT16 DAT_XFERGROUP = 0x000a;
inline constexpr TW_UINT16 DAT_TWUNKIDENTITY = 0x000b;
inline constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000c;
inline constexpr TW_UINT16 DAT_DEVICEEVENT = 0x000d;
inline constexpr TW_UINT16 DAT_FILESYSTEM = 0x000e;
inline constexpr TW_UINT16 DAT_PASSTHRU = 0x000f;
inline constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
inline constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
inline constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
inline constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
inline constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
inline constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
inline constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
inline constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
inline constexpr TW_UINT16 DAT_PALETTE8 = 0x010a;
inline constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010b;

// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
// The high byte groups the messages: 0x00 capability and data access, 0x01 source-to-application
// notices, 0x03 manager open and close, 0x04 source selection, 0x05 enabling, 0x06 event handling
// and 0x07 transfer end.
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
inline constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
inline constexpr TW_UINT16 MSG_SET = 0x0006;
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
inline constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
inline constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
inline constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
inline constexpr TW_UINT16 MSG_CHECKSTATUS = 0x0201;
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
inline constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
inline constexpr TW_UINT16 MSG_PASSTHRU = 0x0901;

// Return codes. 5 answers an event that is not the source's.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0;
// Callers branch on these values. Only TWRC_FAILURE and TWRC_CHECKSTATUS send a caller on to
// DAT_STATUS for the condition code.
inline constexpr TW_UINT16 TWRC_FAILURE = 1;
inline constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
inline constexpr TW_UINT16 TWRC_CANCEL = 3;
inline constexpr TW_UINT16 TWRC_DSEVENT = 4;
inline constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
inline constexpr TW_UINT16 TWRC_XFERDONE = 6;
inline constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
inline constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
inline constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;

// Condition codes. A source answers TWCC_BADCAP (6) for a capability it
// does not offer, which the library reads as its own "not supported".
inline constexpr TW_UINT16 TWCC_SUCCESS = 0;
// The numbers 7 and 8 are not defined here and appear in no table, so tw_name prints a source's 7
// or 8 as "UNKNOWN".
inline constexpr TW_UINT16 TWCC_BUMMER = 1;
inline constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
inline constexpr TW_UINT16 TWCC_NODS = 3;
inline constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
inline constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
inline constexpr TW_UINT16 TWCC_BADCAP = 6;
inline constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
inline constexpr TW_UINT16 TWCC_BADVALUE = 10;
inline constexpr TW_UINT16 TWCC_SEQERROR = 11;
inline constexpr TW_UINT16 TWCC_BADDEST = 12;
inline constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
inline constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
inline constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
inline constexpr TW_UINT16 TWCC_DENIED = 16;
inline constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
inline constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
inline constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
inline constexpr TW_UINT16 TWCC_PAPERJAM = 20;
inline constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
inline constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
inline constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;

// Item types.
inline constexpr TW_UINT16 TWTY_INT8 = 0;
// Values 0 through 7 index the size table in tw_item_size. TWTY_FRAME and TWTY_STR32 have no size
// there and are not packed by the item helpers.
inline constexpr TW_UINT16 TWTY_INT16 = 1;
inline constexpr TW_UINT16 TWTY_INT32 = 2;
inline constexpr TW_UINT16 TWTY_UINT8 = 3;
inline constexpr TW_UINT16 TWTY_UINT16 = 4;
inline constexpr TW_UINT16 TWTY_UINT32 = 5;
inline constexpr TW_UINT16 TWTY_BOOL = 6;
inline constexpr TW_UINT16 TWTY_FIX32 = 7;
inline constexpr TW_UINT16 TWTY_FRAME = 8;
inline constexpr TW_UINT16 TWTY_STR32 = 9;

// Container types.
inline constexpr TW_UINT16 TWON_ARRAY = 3;
inline constexpr TW_UINT16 TWON_ENUMERATION = 4;
inline constexpr TW_UINT16 TWON_ONEVALUE = 5;
inline constexpr TW_UINT16 TWON_RANGE = 6;
// All bits set, a value distinct from every real container type.
inline constexpr TW_UINT16 TWON_DONTCARE16 = 0xFFFF;

// Capabilities.
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
inline constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
inline constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
inline constexpr TW_UINT16 ICAP_UNITS = 0x0102;
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
inline constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
inline constexpr TW_UINT16 CAP_CAPTION = 0x1001;
inline constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
inline constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
inline constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
inline constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
inline constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
inline constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
inline constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
inline constexpr TW_UINT16 CAP_REWINDPAGE = 0x100a;
inline constexpr TW_UINT16 CAP_INDICATORS = 0x100b;
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPSEXT = 0x100c;
inline constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100d;
inline constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100e;
inline constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100f;
inline constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
inline constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
inline constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
inline constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
inline constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
inline constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
inline constexpr TW_UINT16 CAP_ENDORSER = 0x1016;
inline constexpr TW_UINT16 CAP_JOBCONTROL = 0x1017;
inline constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
inline constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
inline constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
inline constexpr TW_UINT16 ICAP_CUSTHALFTONE = 0x1104;
inline constexpr TW_UINT16 ICAP_EXPOSURETIME = 0x1105;
inline constexpr TW_UINT16 ICAP_FILTER = 0x1106;
inline constexpr TW_UINT16 ICAP_FLASHUSED = 0x1107;
inline constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
inline constexpr TW_UINT16 ICAP_HALFTONES = 0x1109;
inline constexpr TW_UINT16 ICAP_HIGHLIGHT = 0x110a;
inline constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110c;
inline constexpr TW_UINT16 ICAP_LAMPSTATE = 0x110d;
inline constexpr TW_UINT16 ICAP_LIGHTSOURCE = 0x110e;
inline constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
inline constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
inline constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
inline constexpr TW_UINT16 ICAP_SHADOW = 0x1113;
inline constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
inline constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
inline constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
inline constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
inline constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
inline constexpr TW_UINT16 ICAP_MAXFRAMES = 0x111a;
inline constexpr TW_UINT16 ICAP_TILES = 0x111b;
inline constexpr TW_UINT16 ICAP_BITORDER = 0x111c;
inline constexpr TW_UINT16 ICAP_CCITTKFACTOR = 0x111d;
inline constexpr TW_UINT16 ICAP_LIGHTPATH = 0x111e;
inline constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;
inline constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
inline constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
inline constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
inline constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
inline constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
inline constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
inline constexpr TW_UINT16 ICAP_BITORDERCODES = 0x1126;
inline constexpr TW_UINT16 ICAP_PIXELFLAVORCODES = 0x1127;
inline constexpr TW_UINT16 ICAP_JPEGPIXELTYPE = 0x1128;
inline constexpr TW_UINT16 ICAP_TIMEFILL = 0x112a;
inline constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;
inline constexpr TW_UINT16 ICAP_BITDEPTHREDUCTION = 0x112c;
inline constexpr TW_UINT16 ICAP_UNDEFINEDIMAGESIZE = 0x112d;
inline constexpr TW_UINT16 ICAP_IMAGEDATASET = 0x112e;
inline constexpr TW_UINT16 ICAP_EXTIMAGEINFO = 0x112f;
inline constexpr TW_UINT16 ICAP_MINIMUMHEIGHT = 0x1130;
inline constexpr TW_UINT16 ICAP_MINIMUMWIDTH = 0x1131;
inline constexpr TW_UINT16 ICAP_FLIPROTATION = 0x1136;
inline constexpr TW_UINT16 ICAP_BARCODEDETECTIONENABLED = 0x1137;
inline constexpr TW_UINT16 ICAP_SUPPORTEDBARCODETYPES = 0x1138;
inline constexpr TW_UINT16 ICAP_BARCODEMAXSEARCHPRIORITIES = 0x1139;
inline constexpr TW_UINT16 ICAP_BARCODESEARCHPRIORITIES = 0x113a;
inline constexpr TW_UINT16 ICAP_BARCODESEARCHMODE = 0x113b;
inline constexpr TW_UINT16 ICAP_BARCODEMAXRETRIES = 0x113c;
inline constexpr TW_UINT16 ICAP_BARCODETIMEOUT = 0x113d;
inline constexpr TW_UINT16 ICAP_ZOOMFACTOR = 0x113e;
inline constexpr TW_UINT16 ICAP_PATCHCODEDETECTIONENABLED = 0x113f;
inline constexpr TW_UINT16 ICAP_SUPPORTEDPATCHCODETYPES = 0x1140;
inline constexpr TW_UINT16 ICAP_PATCHCODEMAXSEARCHPRIORITIES = 0x1141;
inline constexpr TW_UINT16 ICAP_PATCHCODESEARCHPRIORITIES = 0x1142;
inline constexpr TW_UINT16 ICAP_PATCHCODESEARCHMODE = 0x1143;
inline constexpr TW_UINT16 ICAP_PATCHCODEMAXRETRIES = 0x1144;
inline constexpr TW_UINT16 ICAP_PATCHCODETIMEOUT = 0x1145;
inline constexpr TW_UINT16 ICAP_FLASHUSED2 = 0x1146;
inline constexpr TW_UINT16 ICAP_IMAGEFILTER = 0x1147;
inline constexpr TW_UINT16 ICAP_NOISEFILTER = 0x1148;
inline constexpr TW_UINT16 ICAP_OVERSCAN = 0x1149;
inline constexpr TW_UINT16 ICAP_AUTOMATICBORDERDETECTION = 0x1150;
inline constexpr TW_UINT16 ICAP_AUTOMATICDESKEW = 0x1151;
inline constexpr TW_UINT16 ICAP_AUTOMATICROTATE = 0x1152;

// Values of capabilities.
inline constexpr TW_UINT16 TWUN_INCHES = 0;
inline constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
inline constexpr TW_UINT16 TWSS_NONE = 0;
inline constexpr TW_UINT16 TWBR_THRESHOLD = 0;
inline constexpr TW_UINT16 TWBO_LSBFIRST = 0;
inline constexpr TW_UINT16 TWBO_MSBFIRST = 1;
inline constexpr TW_UINT16 TWPT_BW = 0;
inline constexpr TW_UINT16 TWPT_GRAY = 1;
inline constexpr TW_UINT16 TWPT_RGB = 2;
inline constexpr TW_UINT16 TWPT_PALETTE = 3;
inline constexpr TW_UINT16 TWLS_RED = 0;
inline constexpr TW_UINT16 TWLS_GREEN = 1;
inline constexpr TW_UINT16 TWLS_BLUE = 2;
inline constexpr TW_UINT16 TWLS_NONE = 3;
inline constexpr TW_UINT16 TWLS_WHITE = 4;
inline constexpr TW_UINT16 TWLS_UV = 5;
inline constexpr TW_UINT16 TWLS_IR = 6;
inline constexpr TW_UINT16 TWSX_NATIVE = 0;
// Codes for the Language and Country fields of TW_VERSION.
inline constexpr TW_UINT16 TWLG_USA = 13;
inline constexpr TW_UINT16 TWCY_USA = 1;

// Name tables for the error box and the triplet log: {code, name} rows,
// each table ending with {-1, "UNKNOWN"}.
struct TwName {
  // The code is 32-bit signed so that the closing -1 row cannot collide with any 16-bit code.
  int32_t code;
  const char* name;
};

// Each table's last row must be the {-1, "UNKNOWN"} row, because tw_name returns that row for any
// code it cannot find.
inline constexpr TwName kTwReturnCodeNames[] = {
    {0, "TWRC_SUCCESS"},  {1, "TWRC_FAILURE"},  {2, "TWRC_CHECKSTATUS"},       {3, "TWRC_CANCEL"},
    {4, "TWRC_DSEVENT"},  {5, "TWRC_NOTDSEVENT"}, {6, "TWRC_XFERDONE"},        {7, "TWRC_ENDOFLIST"},
    {8, "TWRC_INFONOTSUPPORTED"}, {9, "TWRC_DATANOTAVAILABLE"}, {-1, "UNKNOWN"}};

// The gap after 6 follows the TWCC_ constants above.
inline constexpr TwName kTwConditionNames[] = {
    {0, "TWCC_SUCCESS"},          {1, "TWCC_BUMMER"},          {2, "TWCC_LOWMEMORY"},
    {3, "TWCC_NODS"},             {4, "TWCC_MAXCONNECTIONS"},  {5, "TWCC_OPERATIONERROR"},
    {6, "TWCC_BADCAP"},           {9, "TWCC_BADPROTOCOL"},     {10, "TWCC_BADVALUE"},
    {11, "TWCC_SEQERROR"},        {12, "TWCC_BADDEST"},        {13, "TWCC_CAPUNSUPPORTED"},
    {14, "TWCC_CAPBADOPERATION"}, {15, "TWCC_CAPSEQERROR"},    {16, "TWCC_DENIED"},
    {17, "TWCC_FILEEXISTS"},      {18, "TWCC_FILENOTFOUND"},   {19, "TWCC_NOTEMPTY"},
    {20, "TWCC_PAPERJAM"},        {21, "TWCC_PAPERDOUBLEFEED"}, {22, "TWCC_FILEWRITEERROR"},
    {23, "TWCC_CHECKDEVICEONLINE"}, {-1, "UNKNOWN"}};

// Only single groups are listed here, so a combination of groups is printed as "UNKNOWN".
inline constexpr TwName kTwGroupNames[] = {
    {1, "DG_CONTROL"}, {2, "DG_IMAGE"}, {4, "DG_AUDIO"}, {-1, "UNKNOWN"}};

// The rows mirror the DAT_ constants one for one. Add a row whenever a constant is added, or the
// log will print "UNKNOWN" for it.
inline constexpr TwName kTwDataNames[] = {
    {0x0000, "DAT_NULL"},           {0x0001, "DAT_CAPABILITY"},     {0x0002, "DAT_EVENT"},
    {0x0003, "DAT_IDENTITY"},       {0x0004, "DAT_PARENT"},         {0x0005, "DAT_PENDINGXFERS"},
    {0x0006, "DAT_SETUPMEMXFER"},   {0x0007, "DAT_SETUPFILEXFER"},  {0x0008, "DAT_STATUS"},
    {0x0009, "DAT_USERINTERFACE"},  {0x000a, "DAT_XFERGROUP"},      {0x000b, "DAT_TWUNKIDENTITY"},
    {0x000c, "DAT_CUSTOMDSDATA"},   {0x000d, "DAT_DEVICEEVENT"},    {0x000e, "DAT_FILESYSTEM"},
    {0x000f, "DAT_PASSTHRU"},       {0x0101, "DAT_IMAGEINFO"},      {0x0102, "DAT_IMAGELAYOUT"},
    {0x0103, "DAT_IMAGEMEMXFER"},   {0x0104, "DAT_IMAGENATIVEXFER"}, {0x0105, "DAT_IMAGEFILEXFER"},
    {0x0106, "DAT_CIECOLOR"},       {0x0107, "DAT_GRAYRESPONSE"},   {0x0108, "DAT_RGBRESPONSE"},
    {0x0109, "DAT_JPEGCOMPRESSION"}, {0x010a, "DAT_PALETTE8"},      {0x010b, "DAT_EXTIMAGEINFO"},
    {-1, "UNKNOWN"}};

// The rows mirror the MSG_ constants one for one.
inline constexpr TwName kTwMessageNames[] = {
    {0x0000, "MSG_NULL"},        {0x0001, "MSG_GET"},          {0x0002, "MSG_GETCURRENT"},
    {0x0003, "MSG_GETDEFAULT"},  {0x0004, "MSG_GETFIRST"},     {0x0005, "MSG_GETNEXT"},
    {0x0006, "MSG_SET"},         {0x0007, "MSG_RESET"},        {0x0008, "MSG_QUERYSUPPORT"},
    {0x0101, "MSG_XFERREADY"},   {0x0102, "MSG_CLOSEDSREQ"},   {0x0103, "MSG_CLOSEDSOK"},
    {0x0104, "MSG_DEVICEEVENT"}, {0x0201, "MSG_CHECKSTATUS"},  {0x0301, "MSG_OPENDSM"},
    {0x0302, "MSG_CLOSEDSM"},    {0x0401, "MSG_OPENDS"},       {0x0402, "MSG_CLOSEDS"},
    {0x0403, "MSG_USERSELECT"},  {0x0501, "MSG_DISABLEDS"},    {0x0502, "MSG_ENABLEDS"},
    {0x0503, "MSG_ENABLEDSUIONLY"}, {0x0601, "MSG_PROCESSEVENT"}, {0x0701, "MSG_ENDXFER"},
    {0x0702, "MSG_STOPFEEDER"},  {0x0901, "MSG_PASSTHRU"},     {-1, "UNKNOWN"}};

// The rows mirror the capability constants one for one. Model capabilities from 0x8000 have no row
// and are printed as "UNKNOWN".
inline constexpr TwName kTwCapabilityNames[] = {
    {0x0001, "CAP_XFERCOUNT"},
    {0x0100, "ICAP_COMPRESSION"},
    {0x0101, "ICAP_PIXELTYPE"},
    {0x0102, "ICAP_UNITS"},
    {0x0103, "ICAP_XFERMECH"},
    {0x1000, "CAP_AUTHOR"},
    {0x1001, "CAP_CAPTION"},
    {0x1002, "CAP_FEEDERENABLED"},
    {0x1003, "CAP_FEEDERLOADED"},
    {0x1004, "CAP_TIMEDATE"},
    {0x1005, "CAP_SUPPORTEDCAPS"},
    {0x1006, "CAP_EXTENDEDCAPS"},
    {0x1007, "CAP_AUTOFEED"},
    {0x1008, "CAP_CLEARPAGE"},
    {0x1009, "CAP_FEEDPAGE"},
    {0x100a, "CAP_REWINDPAGE"},
    {0x100b, "CAP_INDICATORS"},
    {0x100c, "CAP_SUPPORTEDCAPSEXT"},
    {0x100d, "CAP_PAPERDETECTABLE"},
    {0x100e, "CAP_UICONTROLLABLE"},
    {0x100f, "CAP_DEVICEONLINE"},
    {0x1010, "CAP_AUTOSCAN"},
    {0x1011, "CAP_THUMBNAILSENABLED"},
    {0x1012, "CAP_DUPLEX"},
    {0x1013, "CAP_DUPLEXENABLED"},
    {0x1014, "CAP_ENABLEDSUIONLY"},
    {0x1015, "CAP_CUSTOMDSDATA"},
    {0x1016, "CAP_ENDORSER"},
    {0x1017, "CAP_JOBCONTROL"},
    {0x1100, "ICAP_AUTOBRIGHT"},
    {0x1101, "ICAP_BRIGHTNESS"},
    {0x1103, "ICAP_CONTRAST"},
    {0x1104, "ICAP_CUSTHALFTONE"},
    {0x1105, "ICAP_EXPOSURETIME"},
    {0x1106, "ICAP_FILTER"},
    {0x1107, "ICAP_FLASHUSED"},
    {0x1108, "ICAP_GAMMA"},
    {0x1109, "ICAP_HALFTONES"},
    {0x110a, "ICAP_HIGHLIGHT"},
    {0x110c, "ICAP_IMAGEFILEFORMAT"},
    {0x110d, "ICAP_LAMPSTATE"},
    {0x110e, "ICAP_LIGHTSOURCE"},
    {0x1110, "ICAP_ORIENTATION"},
    {0x1111, "ICAP_PHYSICALWIDTH"},
    {0x1112, "ICAP_PHYSICALHEIGHT"},
    {0x1113, "ICAP_SHADOW"},
    {0x1114, "ICAP_FRAMES"},
    {0x1116, "ICAP_XNATIVERESOLUTION"},
    {0x1117, "ICAP_YNATIVERESOLUTION"},
    {0x1118, "ICAP_XRESOLUTION"},
    {0x1119, "ICAP_YRESOLUTION"},
    {0x111a, "ICAP_MAXFRAMES"},
    {0x111b, "ICAP_TILES"},
    {0x111c, "ICAP_BITORDER"},
    {0x111d, "ICAP_CCITTKFACTOR"},
    {0x111e, "ICAP_LIGHTPATH"},
    {0x111f, "ICAP_PIXELFLAVOR"},
    {0x1120, "ICAP_PLANARCHUNKY"},
    {0x1121, "ICAP_ROTATION"},
    {0x1122, "ICAP_SUPPORTEDSIZES"},
    {0x1123, "ICAP_THRESHOLD"},
    {0x1124, "ICAP_XSCALING"},
    {0x1125, "ICAP_YSCALING"},
    {0x1126, "ICAP_BITORDERCODES"},
    {0x1127, "ICAP_PIXELFLAVORCODES"},
    {0x1128, "ICAP_JPEGPIXELTYPE"},
    {0x112a, "ICAP_TIMEFILL"},
    {0x112b, "ICAP_BITDEPTH"},
    {0x112c, "ICAP_BITDEPTHREDUCTION"},
    {0x112d, "ICAP_UNDEFINEDIMAGESIZE"},
    {0x112e, "ICAP_IMAGEDATASET"},
    {0x112f, "ICAP_EXTIMAGEINFO"},
    {0x1130, "ICAP_MINIMUMHEIGHT"},
    {0x1131, "ICAP_MINIMUMWIDTH"},
    {0x1136, "ICAP_FLIPROTATION"},
    {0x1137, "ICAP_BARCODEDETECTIONENABLED"},
    {0x1138, "ICAP_SUPPORTEDBARCODETYPES"},
    {0x1139, "ICAP_BARCODEMAXSEARCHPRIORITIES"},
    {0x113a, "ICAP_BARCODESEARCHPRIORITIES"},
    {0x113b, "ICAP_BARCODESEARCHMODE"},
    {0x113c, "ICAP_BARCODEMAXRETRIES"},
    {0x113d, "ICAP_BARCODETIMEOUT"},
    {0x113e, "ICAP_ZOOMFACTOR"},
    {0x113f, "ICAP_PATCHCODEDETECTIONENABLED"},
    {0x1140, "ICAP_SUPPORTEDPATCHCODETYPES"},
    {0x1141, "ICAP_PATCHCODEMAXSEARCHPRIORITIES"},
    {0x1142, "ICAP_PATCHCODESEARCHPRIORITIES"},
    {0x1143, "ICAP_PATCHCODESEARCHMODE"},
    {0x1144, "ICAP_PATCHCODEMAXRETRIES"},
    {0x1145, "ICAP_PATCHCODETIMEOUT"},
    {0x1146, "ICAP_FLASHUSED2"},
    {0x1147, "ICAP_IMAGEFILTER"},
    {0x1148, "ICAP_NOISEFILTER"},
    {0x1149, "ICAP_OVERSCAN"},
    {0x1150, "ICAP_AUTOMATICBORDERDETECTION"},
    {0x1151, "ICAP_AUTOMATICDESKEW"},
    {0x1152, "ICAP_AUTOMATICROTATE"},
    {-1, "UNKNOWN"}};

// The name of the first row with the code, or "UNKNOWN".
template <size_t N>
constexpr const char* tw_name(const TwName (&table)[N], uint32_t code) {
  // Linear scan in table order, so the first row wins if a code is duplicated. Rows with a
  // negative code are skipped, which stops the -1 closing row from matching a code of 0xFFFFFFFF.
  for (const TwName& row : table)
    if (row.code >= 0 && static_cast<uint32_t>(row.code) == code) return row.name;
  // Falls back to the last row. That row is the closing "UNKNOWN" only because every table above
  // ends with it.
  return table[N - 1].name;
}

// Sizes of the item types 0-7 in containers; 0 for the others.
constexpr size_t tw_item_size(uint16_t type) {
  // Indexed by TWTY_ value: INT8 1, INT16 2, INT32 4, UINT8 1, UINT16 2, UINT32 4, BOOL 2, FIX32 4
  // bytes. A type of 8 or more yields 0, so a container of frames or strings would get a
  // zero-length item list.
  constexpr size_t sizes[] = {1, 2, 4, 1, 2, 4, 2, 4};
  return type < 8 ? sizes[type] : 0;
}

// Fixed point: Whole is the largest integer not above the value, Frac the
// rest in 1/65536 truncated, so 2.75 is {2, 0xC000} and -1.5 is {-2, 0x8000}.
inline TW_FIX32 tw_fix32(double v) {
  TW_FIX32 f;
  // Uses floor rather than truncation toward zero so that the remainder is never negative. For
  // -1.5, floor gives -2 and the remainder is 0.5, whereas truncation would give -1 and a
  // remainder of -0.5 that Frac cannot hold.
  const double whole = std::floor(v);
  f.Whole = static_cast<TW_INT16>(whole);
  // The remainder lies in [0, 1), so the product lies in [0, 65536) and fits in 16 bits. For
  // example, 0.1 becomes 6553.6, which truncates to 6553.
  f.Frac = static_cast<TW_UINT16>((v - whole) * 65536.0);
  return f;
}
// Inverse of tw_fix32. {2, 0xC000} gives 2 + 49152/65536 = 2.75. A round trip through tw_fix32
// loses anything finer than 1/65536.
inline double tw_double(TW_FIX32 f) { return f.Whole + f.Frac / 65536.0; }

// An item of a container, packed by its type: signed types read signed,
// unsigned ones and TWTY_BOOL unsigned; types past TWTY_FIX32 read 0.
inline double tw_get_item(uint16_t type, const uint8_t* p) {
  // Items are packed at arbitrary offsets, so each one is copied out with memcpy in native byte
  // order instead of being read through a typed pointer.
  switch (type) {
    case TWTY_INT8: return static_cast<int8_t>(p[0]);
    case TWTY_UINT8: return p[0];
    case TWTY_INT16: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case TWTY_UINT16:
    case TWTY_BOOL: { uint16_t x; std::memcpy(&x, p, 2); return x; }
    case TWTY_INT32: { int32_t x; std::memcpy(&x, p, 4); return x; }
    case TWTY_UINT32: { uint32_t x; std::memcpy(&x, p, 4); return x; }
    // The four bytes are taken as Whole followed by Frac, which is the same layout that
    // tw_put_item writes.
    case TWTY_FIX32: { TW_FIX32 x; std::memcpy(&x, p, 4); return tw_double(x); }
    // TWTY_FRAME, TWTY_STR32 and unknown types read as 0, so a caller cannot tell them apart from
    // a stored zero.
    default: return 0;
  }
}

// Mirror of tw_get_item. It writes exactly tw_item_size(type) bytes at p and nothing for other
// types. Integer types truncate toward zero, so 2.9 stored as TWTY_UINT16 writes 2.
inline void tw_put_item(uint16_t type, double v, uint8_t* p) {
  switch (type) {
    case TWTY_INT8: { int8_t x = static_cast<int8_t>(v); std::memcpy(p, &x, 1); break; }
    case TWTY_UINT8: { uint8_t x = static_cast<uint8_t>(v); std::memcpy(p, &x, 1); break; }
    case TWTY_INT16: { int16_t x = static_cast<int16_t>(v); std::memcpy(p, &x, 2); break; }
    case TWTY_UINT16:
    case TWTY_BOOL: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(p, &x, 2); break; }
    case TWTY_INT32: { int32_t x = static_cast<int32_t>(v); std::memcpy(p, &x, 4); break; }
    case TWTY_UINT32: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(p, &x, 4); break; }
    // Fixed point goes through tw_fix32 and is floored rather than truncated. For example, -0.25
    // is written as {-1, 0xC000}, while TWTY_INT16 would store 0 for the same value.
    case TWTY_FIX32: { TW_FIX32 x = tw_fix32(v); std::memcpy(p, &x, 4); break; }
    default: break;
  }
}
