// Test API of the recording engine (build/lib/recording/libzelm-dsp-a9.so and
// the variant without ALGFX_Dump in build/lib/nodump/). The recording engine
// implements every engine entry point, copies input to output, keeps meters
// as plain stored values, and appends one text line per call to a log.
//
// Line format: the entry-point name, then space-separated key=value fields in
// the order below, ending with "ret=<result>" and "\n". Handles and addresses
// are "0x" + lowercase hex; a null pointer is "null". Strings are copied with
// bytes outside '!'..'~' written as "\xNN". Doubles use "%.17g" (exact), float
// meter values "%.9g" (exact).
//
//   ALGMETERS_Initialize a=<u> b=<u> c=<u> ret=<hMeters>
//   ALGMETERS_Uninitialize hMeters=<h> ret=<0|1>
//   ALGFX_Initialize phAlg=<null|old *phAlg> initType=<u> effectName=<str|null>
//       formatIn=<w0,..,w6|null> formatOut=<w0,..,w6|null> hMeters=<h>
//       r=<r0,r1,r2,r3,r4> hAlg=<*phAlg after the call> ret=<0|1>
//   ALGFX_Uninitialize hAlg=<h> ret=<0|1>
//   ALGFX_Dump hAlg=<h> reserved=<u> ret=<0|1>
//   ALGFX_SetParametersArray hAlg=<h> count=<u> params=<id:value;...|null> ret=<0|1>
//       (every pair as "<id decimal>:<value>;"; empty for count 0)
//   ALGFX_SetCommand hAlg=<h> cmdId=<u> size=<u> bytes=<hex of the record|null>
//       [volumeDB=<v,v,...|null>] ret=<0|1>
//       (volumeDB only for command 2 with a record of at least the record's size:
//        the Count doubles behind the record's pointer, at most 1024)
//   ALGFX_Process hAlg=<h> reserved=<u> channels=<n>
//       in=<ver:addr:frames:reserved,...> out=<...|null> ret=<0|1>
//       (one descriptor per channel of the input format given at initialisation)
//   ALGMETERS_Float_Get hMeters=<h> id=<u> value=<f> ret=<0|1>
//   ALGMETERS_Float_Set hMeters=<h> id=<u> value=<f> ret=<0|1>
//   ALGMETERS_Float_GetAndSet hMeters=<h> id=<u> value=<f> old=<f> ret=<0|1>
//   ALGMETERS_Float_GetAndReset hMeters=<h> id=<u> old=<f> ret=<0|1>
//   ALGMETERS_Int_* the same with decimal integers
//   ALGSYS_TraceSet level=<u> tagName=<str|null> ret=<0|1>
//   ALGSYS_TraceSetOutput outputName=<str|null> enable=<d> ret=<0|1>
//
// (The wrapped lines above are one line each in the log.) Meter values start
// at 0; integer meter 0 counts the frames processed by every engine instance
// bound to the meters handle. ALGFX_Process with an unknown handle or null
// descriptors returns 0 and writes nothing.
#pragma once

#include <cstdint>

extern "C" {

// Copies the log into buf (at most cap - 1 bytes and a terminating NUL, when
// cap > 0) and returns the full length of the log without the NUL.
uint32_t ZELMREC_GetLog(char* buf, uint32_t cap);
// Empties the log (engine instances and meters are kept).
void ZELMREC_Clear();
// While fail is non-zero, the named entry point (e.g. "ALGFX_Initialize")
// still records its call but returns 0 and has no effect;
// ALGMETERS_Initialize then returns a null handle.
void ZELMREC_SetFailure(const char* entryPoint, int32_t fail);

typedef uint32_t (*PFN_ZELMREC_GetLog)(char* buf, uint32_t cap);
typedef void (*PFN_ZELMREC_Clear)();
typedef void (*PFN_ZELMREC_SetFailure)(const char* entryPoint, int32_t fail);

}  // extern "C"
