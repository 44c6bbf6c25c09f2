// MCI devices whose drivers' threads never outlive what they work on. Every
// MCI user of the program opens, starts, stops and closes its devices here.
//
// A play or a record sent without MCI_WAIT runs on a thread inside the
// driver library (Wine's waveaudio and avivideo drivers start one per
// command). MCI_STOP returns as soon as that thread has marked the device
// stopped, and the thread only then resets and closes the wave device,
// writes the buffers the reset hands back into the recording's file, frees
// its buffers and returns through the library's code. An MCI_SAVE sent
// meanwhile closes that file under it, an MCI_CLOSE frees the driver's data,
// and the last close unloads the library: the thread then runs into unmapped
// code. So here the driver library is loaded for good before a device of it
// opens, and a stop returns only once the threads its play or record started
// have ended. The wait is bounded: a driver that kept such a thread past the
// stop would cost the bound, never a hang; its code stays mapped meanwhile.
//
// GUI thread only.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <string>

namespace MciDevice {

// MCI_OPEN; `flags` holds MCI_OPEN_TYPE with the type named by
// `open.lpstrDeviceType`, whose driver library is loaded for good first.
MCIERROR open(MCI_OPEN_PARMSW& open, DWORD flags);

// MCI_PLAY or MCI_RECORD without MCI_WAIT; the threads it starts are noted
// for the stop.
MCIERROR start(MCIDEVICEID device, UINT command, DWORD flags, DWORD_PTR params);

// MCI_STOP (MCI_WAIT), then the wait for the threads the device's starts
// began inside its driver. The stop's error.
MCIERROR stop(MCIDEVICEID device);

// The stop when something was started, then MCI_CLOSE (MCI_WAIT). Device 0
// is none.
void close(MCIDEVICEID device);

// The driver library of an MCI device type ("waveaudio": "mciwave.dll"), as
// the system's MCI finds it; empty when the type has none.
std::wstring driverOf(const wchar_t* deviceType);

}  // namespace MciDevice
