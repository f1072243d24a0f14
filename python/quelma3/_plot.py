"""Profiles drawn with matplotlib."""


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.gca()


def _label(ax, profile):
    ax.set_xlabel("River mile")
    ax.set_ylabel(profile)
    # River miles fall downstream: upstream stays on the left.
    if not ax.xaxis_inverted():
        ax.invert_xaxis()


def plot(results, profile, ax, observed, style):
    from . import Results, Uncertainty, COLUMNS, FIT_PROFILES, Error
    if profile not in COLUMNS[1:]:
        raise KeyError(f"no profile {profile!r}; the profiles are {', '.join(COLUMNS[1:])}")
    ax = _axes(ax)
    if isinstance(results, Uncertainty):
        miles = results["RiverMile"]
        ax.fill_between(miles, results[profile + "_p5"], results[profile + "_p95"],
                        alpha=0.3, label="5 to 95 %", **style)
        ax.plot(miles, results[profile + "_p50"], label="median")
        ax.legend()
    elif isinstance(results, Results):
        ax.plot(results["RiverMile"], results[profile], label=results.caption or profile,
                **style)
        if observed and profile in FIT_PROFILES:
            try:
                miles, values = results.observed(profile)
            except Error:
                miles = ()
            if len(miles):
                ax.plot(miles, values, "o", label="observed")
                ax.legend()
    else:
        for caption, r in results:
            ax.plot(r["RiverMile"], r[profile], label=caption, **style)
        ax.legend(fontsize="small")
    _label(ax, profile)
    return ax
