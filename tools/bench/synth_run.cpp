// The generator benchmark's scene as a plain run of a fixed length, for instruction counts that
// compare across machines: valgrind --tool=callgrind orrinvale_synth_run <kind 0-7> [blocks]

#include "tools/bench/SynthBenchScene.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const int kind = argc > 1 ? std::atoi (argv[1]) : 0;
    if (kind < 0 || kind >= SynthBenchScene::numKinds)
    {
        std::fprintf (stderr, "kind 0-%d\n", SynthBenchScene::numKinds - 1);
        return 1;
    }
    const int blocks = argc > 2 ? std::max (1, std::atoi (argv[2])) : 94; // about one second
    SynthBenchScene scene (kind);
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        scene.renderBlock();
        sum += scene.buffer[0];
    }
    platform::printText (stdout, "%s: %d voice-samples, checksum %g\n", SynthBenchScene::name (kind), blocks * SynthBenchScene::blockSize,
                         sum);
    return 0;
}
