// A client of MTS-ESP, the library through which a tuning master (a plug-in anywhere in the
// session, or another program) gives every instrument its tuning. The library is loaded at run
// time from where it installs; without it nothing happens and nothing is asked.
//
// Where it is looked for: /usr/local/lib/libMTS.so, or on Windows LIBMTS.dll in the MTS-ESP
// folder of the Common Files of this process's word size. For tests only, the environment
// variable TALVO_MTS_LIBRARY, when set, names the one file tried instead (a missing file: no
// library).
//
// Every plug-in object registers as a client when it is made and deregisters when it goes; the
// library stays loaded while any of them lives. The queries are the library's own, made on the
// audio thread as the library means them to be: reads of its tables and flags, no allocation and
// no lock.
#pragma once

#include "shell/midi_intake.h"

namespace talvo {

struct MtsEspLibrary;

class MtsEspClient final : public NoteRetuning {
public:
    MtsEspClient();
    ~MtsEspClient();
    MtsEspClient(const MtsEspClient&) = delete;
    MtsEspClient& operator=(const MtsEspClient&) = delete;

    // The library was found and this object is its client.
    bool registered() const { return library_ != nullptr; }
    // A master gives the tuning now. The audio thread.
    bool hasMaster() const;

    // The audio thread, while hasMaster() says so; keys 0..127, channels 0..15.
    bool filtersNote(int key, int channel) override;
    // The master's frequency of the key as the engine's pitch; a frequency that is not a
    // positive finite number gives the key's equal-tempered pitch.
    float notePitch(int key, int channel) override;

private:
    static constexpr int kKeys = 128;

    const MtsEspLibrary* library_ = nullptr;
    // The last frequency each key was given (Hz, 0 before any) and its pitch (cents): a key
    // whose frequency stays takes its pitch without a logarithm.
    double answeredHz_[kKeys] = {};
    float answeredPitch_[kKeys] = {};
};

} // namespace talvo
