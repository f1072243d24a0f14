"""The rivers the Python benchmarks run."""

import quelma3


def forty_reach_river(deposition=False):
    """The 40-reach complexity-3 river of the engine's own benchmarks
    (bench/forty_reach_river.h), set input by input: about 150 miles below
    river mile 212.4, reaches of 2.1 to 6.3 miles whose depth, velocity and
    rates vary along the river, and a discharge into every fourth reach."""
    river = quelma3.Inputs()
    river["ModelComplexity"] = 3
    river["ConcentrationUnits"] = "ug/L"
    river["UnitsFactor"] = 1e6
    river["ReachCount"] = 40
    river["UpstreamRiverMile"] = 212.4
    river["Flow"][0] = 420
    river["TotalConcentration"][1][0] = 0.8
    river["SolidsConcentration"][1][0] = 18
    for i in range(41):
        river["SolidsConcentration"][2][i] = 350000
    discharges = 0
    for r in range(1, 41):
        f = (r % 7) / 7.0
        river["ReachLength"][r] = 2.1 + 4.2 * ((r * 3) % 11) / 10.0
        river["Depth"][1][r] = 3.5 + 2.0 * f
        river["Velocity"][r] = 1.4 - 0.6 * f
        river["ParticulateDecayRate"][1][r] = 0.01
        river["DissolvedDecayRate"][1][r] = 0.04 + 0.02 * f
        river["VolatilizationRate"][r] = 0.12 - 0.05 * f
        river["ParticulateDecayRate"][2][r] = 0.002
        river["DissolvedDecayRate"][2][r] = 0.004
        river["SettlingVelocity"][r] = 1.2 + 0.8 * f
        river["ResuspensionVelocity"][r] = 2e-5 + 1e-5 * f
        river["PartitionCoefficient"][1][r] = 0.015
        river["PartitionCoefficient"][2][r] = 0.015
        river["Depth"][2][r] = 0.15
        river["DiffusiveExchange"][r] = 0.01 + 0.01 * f
        river["AtmosphericDeposition"][r] = 800 + 100 * f if deposition else 0
        if r % 4 == 1:
            discharges += 1
            river["DischargeCount"] = discharges
            river["DischargeReach"][discharges] = r
            river["Flow"][r] = 3 + r / 4.0
            river["EffluentConcentration"][1][r] = 12 + r
            river["SolidsConcentration"][1][r] = 40
    return river
