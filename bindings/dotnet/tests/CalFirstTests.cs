// Tests of the .NET binding. The record layout is checked against the
// offsets that calfirst.h asserts; the records of a batch file (the format
// calfirst_host reads) are printed as calfirst_host prints them, so that a
// script can compare the two byte for byte. Built with CALFIRST_NO_SPAN
// against a binding built so (the NuGet package's), without the span checks.
//
// Usage: mono CalFirstTests.exe HEADER BATCH > records.txt
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using ZUXCalFirst;

static class CalFirstTests
{
    static int failures;

    static void Check(bool condition, string what)
    {
        if (condition) return;
        if (++failures <= 20) Console.Error.WriteLine("FAILED: " + what);
    }

    static void Throws<E>(Action action, string what) where E : Exception
    {
        try
        {
            action();
            Check(false, what + ": no exception");
        }
        catch (E)
        {
        }
        catch (Exception e)
        {
            Check(false, what + ": " + e.GetType().Name);
        }
    }

    // Every offsetof(CalFirstResult, field) == N of the header: the field, or
    // each of its three slots (field0, field1, field2), sits there.
    static void LayoutMatchesHeader(string header)
    {
        Check(Marshal.SizeOf(typeof(CalFirstResult)) == 76, "Marshal.SizeOf is 76");
        var asserts = new Regex(@"offsetof\(CalFirstResult, (\w+)\) == (\d+)");
        int seen = 0;
        foreach (Match m in asserts.Matches(File.ReadAllText(header)))
        {
            string name = char.ToUpperInvariant(m.Groups[1].Value[0]) + m.Groups[1].Value.Substring(1);
            int offset = int.Parse(m.Groups[2].Value);
            var single = typeof(CalFirstResult).GetField(name);
            if (single != null)
            {
                Check(Marshal.OffsetOf(typeof(CalFirstResult), name).ToInt32() == offset,
                      name + " at " + offset);
                ++seen;
                continue;
            }
            var first = typeof(CalFirstResult).GetField(name + "0");
            Check(first != null, "field " + name);
            if (first == null) continue;
            int size = Marshal.SizeOf(first.FieldType);
            for (int slot = 0; slot < CalFirstResult.SlotCount; ++slot)
            {
                Check(Marshal.OffsetOf(typeof(CalFirstResult), name + slot).ToInt32() == offset + slot * size,
                      name + slot + " at " + (offset + slot * size));
            }
            ++seen;
        }
        Check(seen == 9, "the header asserts 9 offsets, found " + seen);
        Check(typeof(CalFirstResult).GetFields(BindingFlags.Instance | BindingFlags.Public).Length == 22,
              "22 fields, no more");
    }

    // Nothing empty or null reaches the module.
    static void BadArgumentsThrow()
    {
        var record = new CalFirstResult();
        Throws<ArgumentNullException>(() => CalFirst.Pick((short[])null), "Pick(null)");
        Throws<ArgumentNullException>(() => CalFirst.Call((short[])null, ref record), "Call(null)");
        Throws<ArgumentException>(() => CalFirst.Pick(new short[0]), "Pick(empty array)");
        Throws<ArgumentException>(() => CalFirst.TryPick(new short[0], out Pick _), "TryPick(empty array)");
#if !CALFIRST_NO_SPAN
        Throws<ArgumentException>(() => CalFirst.Pick(ReadOnlySpan<short>.Empty), "Pick(empty span)");
        Throws<ArgumentException>(() => CalFirst.Pick(new ReadOnlySpan<short>(new short[8], 8, 0)),
                                  "Pick(empty slice)");
#endif
    }

    static List<short[]> ReadBatch(string path)
    {
        var waveforms = new List<short[]>();
        using (var reader = new BinaryReader(File.OpenRead(path)))
        {
            while (reader.BaseStream.Position < reader.BaseStream.Length)
            {
                int length = reader.ReadInt32();
                var samples = new short[length];
                for (int i = 0; i < length; ++i) samples[i] = reader.ReadInt16();
                waveforms.Add(samples);
            }
        }
        return waveforms;
    }

    static byte[] Bytes(CalFirstResult record)
    {
        var bytes = new byte[Marshal.SizeOf(typeof(CalFirstResult))];
        var handle = GCHandle.Alloc(bytes, GCHandleType.Pinned);
        try
        {
            Marshal.StructureToPtr(record, handle.AddrOfPinnedObject(), false);
        }
        finally
        {
            handle.Free();
        }
        return bytes;
    }

    static CalFirstResult Filled(byte pattern)
    {
        var bytes = new byte[Marshal.SizeOf(typeof(CalFirstResult))];
        for (int i = 0; i < bytes.Length; ++i) bytes[i] = pattern;
        var handle = GCHandle.Alloc(bytes, GCHandleType.Pinned);
        try
        {
            return (CalFirstResult)Marshal.PtrToStructure(handle.AddrOfPinnedObject(), typeof(CalFirstResult));
        }
        finally
        {
            handle.Free();
        }
    }

    // The managed Pick says what the record says: null exactly when nothing
    // is reported, the reported slots in order, the same values.
    static void PickAgrees(int number, bool found, CalFirstResult record, Pick pick)
    {
        string where = "waveform " + number + ": ";
        Check((pick != null) == found, where + "Pick null exactly when nothing is reported");
        if (pick == null || !found) return;
        Check(pick.Period == record.Period, where + "period");
        int next = 0;
        for (int slot = 0; slot < CalFirstResult.SlotCount; ++slot)
        {
            if (!record.IsReported(slot)) continue;
            Check(next < pick.Slots.Count, where + "slot " + slot + " missing");
            if (next >= pick.Slots.Count) return;
            PickSlot s = pick.Slots[next++], r = record.Slot(slot);
            Check(s.Slot == slot && s.OnsetIndex == r.OnsetIndex && s.PeakIndex == r.PeakIndex &&
                  s.PeakLevel.Equals(r.PeakLevel) && s.FeatureWidth.Equals(r.FeatureWidth),
                  where + "slot " + slot);
        }
        Check(next == pick.Slots.Count && pick.Slots[0].Slot == 0, where + "slots");
    }

    // One line per waveform as calfirst_host prints it, on a record filled
    // with its pattern; the array, span and slice paths agree with it.
    static void PrintRecords(string batch)
    {
        var output = new StringBuilder();
        var waveforms = ReadBatch(batch);
        for (int number = 0; number < waveforms.Count; ++number)
        {
            short[] samples = waveforms[number];
            CalFirstResult record = Filled(0xA5);
            bool found = CalFirst.Call(samples, ref record);
            output.Append(number).Append(' ').Append(samples.Length).Append(' ').Append(found ? 1 : 0).Append(' ');
            foreach (byte b in Bytes(record)) output.Append(b.ToString("x2"));
            output.Append('\n');

            // Unreported slots keep the pattern: the managed side reads a cleared record.
            var cleared = new CalFirstResult();
            Check(CalFirst.Call(samples, ref cleared) == found, "waveform " + number + ": the same result twice");
            PickAgrees(number, found, cleared, CalFirst.Pick(samples));
#if !CALFIRST_NO_SPAN
            // The same samples inside a larger array, passed as a slice.
            var padded = new short[samples.Length + 3];
            padded[0] = padded[1] = short.MaxValue;
            padded[padded.Length - 1] = short.MinValue;
            Array.Copy(samples, 0, padded, 2, samples.Length);
            Pick sliced;
            bool slicedFound = CalFirst.TryPick(new ReadOnlySpan<short>(padded, 2, samples.Length), out sliced);
            Check(slicedFound == (sliced != null), "waveform " + number + ": TryPick agrees with its pick");
            PickAgrees(number, found, cleared, sliced);
#endif
        }
        Check(waveforms.Count > 0, "batch has waveforms");
        var stdout = Console.OpenStandardOutput();
        var bytes = Encoding.ASCII.GetBytes(output.ToString());
        stdout.Write(bytes, 0, bytes.Length);
        stdout.Flush();
        Console.Error.WriteLine(waveforms.Count + " records");
    }

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: CalFirstTests.exe HEADER BATCH");
            return 2;
        }
        LayoutMatchesHeader(args[0]);
        BadArgumentsThrow();
        PrintRecords(args[1]);
        // Which module file the binding chose, for the scripts to check.
        if (ModuleLocator.MonoTarget != null) Console.Error.WriteLine("module: " + ModuleLocator.MonoTarget);
        Console.Error.WriteLine(failures == 0 ? "dotnet tests passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
