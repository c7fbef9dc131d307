// Arrays of several dimensions: full and partial creation, default values at every level,
// jagged rows, zero and negative sizes, covariance between levels, and class names.
public class MultiArrays {
    static int size(int n) {
        return n;
    }

    static void full() {
        int[][] grid = new int[3][4];
        for (int r = 0; r < grid.length; r++) {
            for (int c = 0; c < grid[r].length; c++) {
                grid[r][c] = r * 10 + c;
            }
        }
        StringBuffer sb = new StringBuffer("int[3][4]:");
        for (int r = 0; r < grid.length; r++) {
            sb.append(" [");
            for (int c = 0; c < grid[r].length; c++) {
                sb.append(grid[r][c]).append(c + 1 < grid[r].length ? "," : "");
            }
            sb.append(']');
        }
        System.out.println(sb);
        System.out.println("rows distinct " + (grid[0] != grid[1]) + " " + (grid[1] != grid[2]));
        long[][][] cube = new long[2][3][4];
        long sum = 0;
        for (int i = 0; i < 2; i++) {
            for (int j = 0; j < 3; j++) {
                for (int k = 0; k < 4; k++) {
                    cube[i][j][k] = (long) i << 40 | j << 20 | k;
                    sum += cube[i][j][k];
                }
            }
        }
        System.out.println("long[2][3][4] sum " + sum + " corner " + cube[1][2][3] + " lengths " + cube.length + " "
            + cube[1].length + " " + cube[1][2].length);
        double[][] d = new double[size(2)][size(2)];
        boolean[][] z = new boolean[2][3];
        char[][] c = new char[2][2];
        String[][] s = new String[2][2];
        byte[][][][] four = new byte[2][2][2][2];
        four[1][1][1][1] = 7;
        System.out.println("defaults " + d[1][1] + " " + z[1][2] + " " + (int) c[0][1] + " " + s[1][0] + " "
            + four[0][0][0][0] + " set " + four[1][1][1][1]);
        short[][] sh = new short[1][1];
        float[][] fl = new float[1][1];
        sh[0][0] = (short) 70000;
        fl[0][0] = 0.25f;
        System.out.println("short and float " + sh[0][0] + " " + fl[0][0]);
    }

    static void partial() {
        int[][] rows = new int[3][];
        System.out.println("partial int[3][]: " + rows[0] + " " + rows[2] + " length " + rows.length);
        for (int r = 0; r < rows.length; r++) {
            rows[r] = new int[r + 1];
            for (int c = 0; c <= r; c++) {
                rows[r][c] = r + c;
            }
        }
        System.out.println("jagged lengths " + rows[0].length + " " + rows[1].length + " " + rows[2].length + " last "
            + rows[2][2]);
        String[][][] partial = new String[2][3][];
        System.out.println("String[2][3][]: " + partial[1].length + " " + partial[1][2]);
        partial[1][2] = new String[] {"deep"};
        System.out.println("filled " + partial[1][2][0]);
        int[][] literal = {{1}, {2, 3}, {}, null};
        System.out.println("literal lengths " + literal[0].length + " " + literal[1].length + " " + literal[2].length
            + " " + literal[3]);
        int[][] shared = new int[2][];
        int[] row = {9, 8};
        shared[0] = row;
        shared[1] = row;
        shared[1][0] = 5;
        System.out.println("shared row " + shared[0][0]);
    }

    static void zeroAndNegative() {
        int[][] a = new int[0][5];
        int[][] b = new int[3][0];
        int[][][] c = new int[2][0][7];
        System.out.println("zero sizes " + a.length + " " + b.length + " " + b[2].length + " " + c[1].length);
        int[] dims = {-1, 0, 2};
        for (int i = 0; i < dims.length; i++) {
            for (int j = 0; j < dims.length; j++) {
                String r;
                try {
                    int[][] m = new int[dims[i]][dims[j]];
                    r = "ok " + m.length;
                } catch (NegativeArraySizeException e) {
                    r = "NegativeArraySizeException";
                }
                System.out.println("new int[" + dims[i] + "][" + dims[j] + "]: " + r);
            }
        }
        try {
            Object[][][] m = new Object[2][2][size(-3)];
            System.out.println("new Object[2][2][-3]: ok " + m.length);
        } catch (NegativeArraySizeException e) {
            System.out.println("new Object[2][2][-3]: NegativeArraySizeException");
        }
        try {
            int[][] m = new int[size(-1)][];
            System.out.println("new int[-1][]: ok " + m.length);
        } catch (NegativeArraySizeException e) {
            System.out.println("new int[-1][]: NegativeArraySizeException");
        }
        try {
            int[][] m = new int[2][];
            int x = m[1][0];
            System.out.println("missing row: " + x);
        } catch (NullPointerException e) {
            System.out.println("missing row: NullPointerException");
        }
        try {
            int[][] m = new int[2][2];
            m[1][2] = 1;
            System.out.println("row bounds: stored");
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("row bounds: ArrayIndexOutOfBoundsException");
        }
    }

    static void covariance() {
        String[][] names = new String[2][2];
        Object[] outer = names;
        Object[][] middle = names;
        System.out.println("String[][] instanceof Object[] " + (outer instanceof Object[]) + " Object[][] "
            + (outer instanceof Object[][]) + " String[][] " + (outer instanceof String[][]) + " String[] "
            + (outer instanceof String[]));
        try {
            outer[0] = new Integer(1);
            System.out.println("store Integer as row: stored");
        } catch (ArrayStoreException e) {
            System.out.println("store Integer as row: ArrayStoreException");
        }
        try {
            outer[0] = new Object[1];
            System.out.println("store Object[] as row: stored");
        } catch (ArrayStoreException e) {
            System.out.println("store Object[] as row: ArrayStoreException");
        }
        try {
            middle[1][0] = new Object();
            System.out.println("store Object into String row: stored");
        } catch (ArrayStoreException e) {
            System.out.println("store Object into String row: ArrayStoreException");
        }
        outer[1] = new String[] {"replaced"};
        System.out.println("store String[] as row: " + names[1][0] + " length " + names[1].length);
        Object o = new int[2][2];
        System.out.println("int[][] instanceof Object[] " + (o instanceof Object[]) + " int[][] " + (o instanceof int[][])
            + " long[][] " + (o instanceof long[][]) + " int[] " + (o instanceof int[]));
        Object[] rowsOfInts = (Object[]) o;
        System.out.println("row of int[][] is int[] " + (rowsOfInts[0] instanceof int[]));
    }

    static void names() {
        System.out.println("names " + new int[1][1].getClass().getName() + " " + new String[1][1][1].getClass().getName()
            + " " + new double[1][].getClass().getName() + " " + new MultiArrays[1][1].getClass().getName() + " "
            + new boolean[1][1].getClass().getName());
        System.out.println("isArray " + new int[1][1].getClass().isArray() + " " + new int[1][1][0].getClass().isArray()
            + " " + "x".getClass().isArray());
    }

    public static void main(String[] args) {
        full();
        partial();
        zeroAndNegative();
        covariance();
        names();
    }
}
