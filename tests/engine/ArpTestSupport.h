#pragma once

#include "engine/EngineGlobals.h"
#include "engine/KalixArpeggiator.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

// Drives an arpeggiator the way the engine's renderer does: blocks of a given size, each asked
// again and again for the samples to the next event, recording every message with its absolute
// sample time.
struct ArpMessage
{
    int64_t sample = 0;
    uint8_t status = 0, data1 = 0, data2 = 0, data3 = 0;

    bool isNoteOn() const { return status == 0x90 && data2 > 0; }
    bool isNoteOff() const { return status == 0x80 || (status == 0x90 && data2 == 0); }
    bool isController (int cc) const { return status == 0xB0 && data1 == cc; }
};

// Normalised value that selects choice a of a setting with the given number of steps.
inline float choice (int a, int steps) { return ((float) a + 0.05f) / ((float) steps + 0.9f); }

struct ArpDriver
{
    explicit ArpDriver (double fs = 48000.0, double bpmIn = 120.0) : sampleRate (fs), bpm (bpmIn)
    {
        arp.prepare ((float) fs);
        arp.setTempo (0x40, bpm, 0.0);
    }

    double beatsPerSample() const { return bpm / 60.0 / sampleRate; }

    void set (int global, float v) { arp.setParameter (global - EngineGlobal::ArpeggiatorFirst, v); }

    bool send (uint8_t status, uint8_t data1, uint8_t data2)
    {
        const uint8_t m[3] = { status, data1, data2 };
        return arp.filterMidiMessage (m);
    }
    bool noteOn (int note, int velocity = 100) { return send (0x90, (uint8_t) note, (uint8_t) velocity); }
    bool noteOff (int note) { return send (0x80, (uint8_t) note, 0); }

    // Renders total samples in blocks of blockSize.
    void run (int64_t total, int blockSize)
    {
        const double bps = beatsPerSample();
        for (int64_t done = 0; done < total;)
        {
            const int n = (int) std::min<int64_t> (blockSize, total - done);
            double beat = (double) sample * bps;
            int pos = 0, remaining = n;
            for (int guard = 0;; ++guard)
            {
                if (guard >= 100000)
                {
                    hung = true; // far more events than any block can hold: the player spins
                    break;
                }
                uint32_t word = 0;
                const int d = arp.samplesToNextEvent (remaining, beat, &word);
                if (d >= remaining)
                    break;
                pos += d;
                remaining -= d;
                beat += d * bps;
                uint8_t bytes[4];
                std::memcpy (bytes, &word, 4);
                if (bytes[0] != 0)
                    messages.push_back ({ sample + pos, bytes[0], bytes[1], bytes[2], bytes[3] });
                ++events;
            }
            sample += n;
            done += n;
        }
    }

    std::vector<int> noteOns() const
    {
        std::vector<int> notes;
        for (const auto& m : messages)
            if (m.isNoteOn())
                notes.push_back (m.data1);
        return notes;
    }
    std::vector<int64_t> noteOnTimes() const
    {
        std::vector<int64_t> times;
        for (const auto& m : messages)
            if (m.isNoteOn())
                times.push_back (m.sample);
        return times;
    }
    // Note-ons minus note-offs of every key: all zero when nothing is left hanging.
    std::vector<int> balance() const
    {
        std::vector<int> b (128, 0);
        for (const auto& m : messages)
            if (m.isNoteOn())
                ++b[m.data1 & 127];
            else if (m.isNoteOff())
                --b[m.data1 & 127];
        return b;
    }

    double sampleRate, bpm;
    Arpeggiator arp;
    int64_t sample = 0;
    int64_t events = 0;
    bool hung = false;
    std::vector<ArpMessage> messages;
};
