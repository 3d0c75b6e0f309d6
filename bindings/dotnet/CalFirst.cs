// .NET binding of ZUXCalFirst: the record as a blittable struct with the C
// header's layout, the module's one function, and a managed Pick on top.
// Compile this file into the host, or take the assembly ZUXCalFirst.Net.dll
// of the NuGet package; no unsafe code is needed. The process must have the
// module's bitness. Where the module is looked for: see ModuleLocator.
// Define CALFIRST_NO_SPAN on .NET Framework without System.Memory.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;

namespace ZUXCalFirst
{
    /// <summary>The 76-byte record of calfirst.h, field for field. Only reported
    /// slots, Period and ResultFactor are written by a call.</summary>
    [StructLayout(LayoutKind.Explicit, Size = 76)]
    public struct CalFirstResult
    {
        [FieldOffset(0)] public int HostData;
        [FieldOffset(4)] public byte CandidateValid0;
        [FieldOffset(5)] public byte CandidateValid1;
        [FieldOffset(6)] public byte CandidateValid2;
        [FieldOffset(7)] public byte Reserved;
        [FieldOffset(8)] public int OnsetIndex0;
        [FieldOffset(12)] public int OnsetIndex1;
        [FieldOffset(16)] public int OnsetIndex2;
        [FieldOffset(20)] public float PeakLevel0;
        [FieldOffset(24)] public float PeakLevel1;
        [FieldOffset(28)] public float PeakLevel2;
        [FieldOffset(32)] public int PeakIndex0;
        [FieldOffset(36)] public int PeakIndex1;
        [FieldOffset(40)] public int PeakIndex2;
        [FieldOffset(44)] public float FeatureWidth0;
        [FieldOffset(48)] public float FeatureWidth1;
        [FieldOffset(52)] public float FeatureWidth2;
        [FieldOffset(56)] public float SpareMeasure0;
        [FieldOffset(60)] public float SpareMeasure1;
        [FieldOffset(64)] public float SpareMeasure2;
        [FieldOffset(68)] public int Period;
        [FieldOffset(72)] public float ResultFactor;

        public const int SlotCount = 3;

        public bool IsReported(int slot)
        {
            switch (slot)
            {
                case 0: return CandidateValid0 != 0;
                case 1: return CandidateValid1 != 0;
                case 2: return CandidateValid2 != 0;
                default: throw new ArgumentOutOfRangeException(nameof(slot));
            }
        }

        /// <summary>Slot 0, 1 or 2 as a PickSlot, whether reported or not.</summary>
        public PickSlot Slot(int slot)
        {
            switch (slot)
            {
                case 0: return new PickSlot(0, OnsetIndex0, PeakIndex0, PeakLevel0, FeatureWidth0);
                case 1: return new PickSlot(1, OnsetIndex1, PeakIndex1, PeakLevel1, FeatureWidth1);
                case 2: return new PickSlot(2, OnsetIndex2, PeakIndex2, PeakLevel2, FeatureWidth2);
                default: throw new ArgumentOutOfRangeException(nameof(slot));
            }
        }
    }

    /// <summary>One reported candidate; indices and widths in host samples.</summary>
    public struct PickSlot
    {
        public PickSlot(int slot, int onsetIndex, int peakIndex, float peakLevel, float featureWidth)
        {
            Slot = slot;
            OnsetIndex = onsetIndex;
            PeakIndex = peakIndex;
            PeakLevel = peakLevel;
            FeatureWidth = featureWidth;
        }

        public int Slot { get; }
        public int OnsetIndex { get; }
        public int PeakIndex { get; }
        public float PeakLevel { get; }
        public float FeatureWidth { get; }
    }

    /// <summary>The outcome of a call that reported at least slot 0.</summary>
    public sealed class Pick
    {
        internal Pick(CalFirstResult record)
        {
            var slots = new List<PickSlot>(CalFirstResult.SlotCount);
            for (int slot = 0; slot < CalFirstResult.SlotCount; ++slot)
            {
                if (record.IsReported(slot)) slots.Add(record.Slot(slot));
            }
            Slots = slots.AsReadOnly();
            Period = record.Period;
            Record = record;
        }

        /// <summary>The reported slots in slot order; slot 0 is always first.</summary>
        public IReadOnlyList<PickSlot> Slots { get; }
        /// <summary>Period in decimated samples (stride = length / 512 above 512).</summary>
        public int Period { get; }
        /// <summary>The record as the module wrote it over a zeroed one.</summary>
        public CalFirstResult Record { get; }
    }

    /// <summary>Finds the module for mono on Linux as Windows finds a DLL:
    /// beside the program first. Windows itself looks beside the program and
    /// then on PATH; .NET (Core) beside the program, in the runtimes folders
    /// of a NuGet package and on the loader's path. Mono on Linux is pointed
    /// at the first file that exists of
    /// <list type="number">
    /// <item>libZUXCalFirstDLL.so or libZUXCalFirstDLL.so.1 beside this assembly,</item>
    /// <item>runtimes/linux-x64|linux-arm64/native/libZUXCalFirstDLL.so beside it (a NuGet build),</item>
    /// <item>../lib/ or ../lib/&lt;multiarch&gt;/libZUXCalFirstDLL.so.1 from it (an installed
    /// prefix, the program in bin/),</item>
    /// </list>
    /// and otherwise at libZUXCalFirstDLL.so.1 on the loader's path (the Debian
    /// package). No environment variable or working folder is read.</summary>
    public static class ModuleLocator
    {
        /// <summary>The module's file name on Linux as the loader knows it.</summary>
        public const string Soname = "libZUXCalFirstDLL.so.1";

        /// <summary>The file mono loads the module from, or the soname when it
        /// is left to the loader; null on other runtimes.</summary>
        public static string MonoTarget { get; private set; }

        // Mono's own API for the mapping its dllmap files make.
        [DllImport("__Internal", CharSet = CharSet.Ansi)]
        private static extern void mono_dllmap_insert(IntPtr assembly, string dll, string func, string tdll,
                                                      string tfunc);

        internal static void Register()
        {
            if (Type.GetType("Mono.Runtime") == null || !RuntimeInformation.IsOSPlatform(OSPlatform.Linux)) return;
            MonoTarget = Find() ?? Soname;
            mono_dllmap_insert(IntPtr.Zero, CalFirst.ModuleName, null, MonoTarget, null);
        }

        private static string Find()
        {
            string location = typeof(ModuleLocator).Assembly.Location;
            if (string.IsNullOrEmpty(location)) return null;
            string here = Path.GetDirectoryName(Path.GetFullPath(location));
            string rid, multiarch;
            switch (RuntimeInformation.ProcessArchitecture)
            {
                case Architecture.X64: rid = "linux-x64"; multiarch = "x86_64-linux-gnu"; break;
                case Architecture.Arm64: rid = "linux-arm64"; multiarch = "aarch64-linux-gnu"; break;
                default: rid = multiarch = null; break;
            }
            var candidates = new List<string>
            {
                Path.Combine(here, "libZUXCalFirstDLL.so"),
                Path.Combine(here, Soname),
            };
            if (rid != null) candidates.Add(Path.Combine(here, "runtimes", rid, "native", "libZUXCalFirstDLL.so"));
            string prefixLib = Path.Combine(Path.GetDirectoryName(here) ?? here, "lib");
            candidates.Add(Path.Combine(prefixLib, Soname));
            if (multiarch != null) candidates.Add(Path.Combine(prefixLib, multiarch, Soname));
            return candidates.Find(File.Exists);
        }
    }

    public static class CalFirst
    {
        /// <summary>The module's name without prefix or extension, so that the
        /// runtime loads ZUXCalFirstDLL.dll on Windows, libZUXCalFirstDLL.so
        /// elsewhere.</summary>
        public const string ModuleName = "ZUXCalFirstDLL";

        // Before the module is first called.
        static CalFirst()
        {
            ModuleLocator.Register();
        }

        // C's bool is one byte, not the four of a Win32 BOOL. The samples go
        // by reference to their first element, pinned for the call.
        [DllImport(ModuleName, EntryPoint = "ZUXCalFirst", CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        private static extern bool Native(ref short samples, int sampleCount, ref CalFirstResult record);

        /// <summary>The first arrival in samples, or null when nothing is reported.</summary>
        /// <exception cref="ArgumentNullException">samples is null.</exception>
        /// <exception cref="ArgumentException">samples is empty.</exception>
        public static Pick Pick(short[] samples)
        {
            CheckArray(samples);
            return TryPick(samples, out Pick pick) ? pick : null;
        }

        /// <summary>As Pick, false and a null pick when nothing is reported.</summary>
        public static bool TryPick(short[] samples, out Pick pick)
        {
            CheckArray(samples);
            var record = new CalFirstResult();
            pick = Native(ref samples[0], samples.Length, ref record) ? new Pick(record) : null;
            return pick != null;
        }

        /// <summary>One call on a record the caller owns: true when slot 0 is
        /// reported. Only reported fields are written, so a reused record must
        /// be cleared first; false leaves it untouched.</summary>
        public static bool Call(short[] samples, ref CalFirstResult record)
        {
            CheckArray(samples);
            return Native(ref samples[0], samples.Length, ref record);
        }

#if !CALFIRST_NO_SPAN
        /// <summary>The first arrival in samples, or null when nothing is reported.</summary>
        /// <exception cref="ArgumentException">samples is empty.</exception>
        public static Pick Pick(ReadOnlySpan<short> samples)
        {
            return TryPick(samples, out Pick pick) ? pick : null;
        }

        /// <summary>As Pick, false and a null pick when nothing is reported.</summary>
        public static bool TryPick(ReadOnlySpan<short> samples, out Pick pick)
        {
            var record = new CalFirstResult();
            pick = Call(samples, ref record) ? new Pick(record) : null;
            return pick != null;
        }

        /// <summary>As Call on an array. The module only reads the samples.</summary>
        public static bool Call(ReadOnlySpan<short> samples, ref CalFirstResult record)
        {
            if (samples.IsEmpty) throw new ArgumentException("no samples", nameof(samples));
            return Native(ref MemoryMarshal.GetReference(samples), samples.Length, ref record);
        }
#endif

        private static void CheckArray(short[] samples)
        {
            if (samples == null) throw new ArgumentNullException(nameof(samples));
            if (samples.Length == 0) throw new ArgumentException("no samples", nameof(samples));
        }
    }
}
